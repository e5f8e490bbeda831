using System;

namespace Sga
{
    /// <summary>One receiver whose encryption certificate is asked for.</summary>
    public readonly struct CertificateReceiver
    {
        /// <summary>Names a receiver.</summary>
        /// <param name="code">The organisation code, account name, e-mail address or mobile number.</param>
        /// <param name="type">What <paramref name="code"/> is, as the platform numbers it.</param>
        public CertificateReceiver(string code, int type)
        {
            Code = code ?? throw new ArgumentNullException(nameof(code));
            Type = type;
        }

        /// <summary>The organisation code, account name, e-mail address or mobile number.</summary>
        public string Code { get; }

        /// <summary>What <see cref="Code"/> is, as the platform numbers it.</summary>
        public int Type { get; }
    }
}

namespace Sga
{
    /// <summary>What the user name of a login is.</summary>
    public enum LoginKind
    {
        /// <summary>An account name or e-mail address, with its password.</summary>
        Account = 0,
        /// <summary>The Base64 text of a DER X.509 certificate; the password is not used.</summary>
        Certificate = 1,
        /// <summary>A mobile number, with its password or a verification code.</summary>
        Mobile = 3,
    }
}

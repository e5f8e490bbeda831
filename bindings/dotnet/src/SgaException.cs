using System;

namespace Sga
{
    /// <summary>
    /// A call that did not succeed, thrown by <see cref="SgaResult.EnsureSuccess"/>: the
    /// library made no request, the transport failed, or the platform refused.
    /// </summary>
    public class SgaException : Exception
    {
        /// <summary>Makes the exception of a result that did not succeed.</summary>
        /// <param name="result">The result; its masked text becomes the message.</param>
        public SgaException(SgaResult result)
            : base("libsga: " + (result ?? throw new ArgumentNullException(nameof(result))).ToString())
        {
            Result = result;
        }

        /// <summary>The result that did not succeed.</summary>
        public SgaResult Result { get; }

        /// <summary>Why no request was made, or <see cref="SgaReturnCode.Requested"/>.</summary>
        public SgaReturnCode ReturnCode => Result.ReturnCode;

        /// <summary>The transport's code (0 when the server answered).</summary>
        public int TransportCode => Result.TransportCode;

        /// <summary>The platform's <c>errCode</c>, when the answer has one.</summary>
        public long? PlatformCode => Result.PlatformCode;
    }
}

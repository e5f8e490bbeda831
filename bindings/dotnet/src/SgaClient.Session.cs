using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        /// <inheritdoc />
        public Task<SgaResult> InitAsync(string projectId, string projectSecret, CancellationToken cancellationToken = default)
        {
            Required(projectId, nameof(projectId));
            Required(projectSecret, nameof(projectSecret));
            return Request(() => NativeMethods.SGA_Init(projectId, projectSecret), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> LoginAsync(string userName, string? password, LoginKind kind = LoginKind.Account,
                                          CancellationToken cancellationToken = default)
        {
            Required(userName, nameof(userName));
            if (kind != LoginKind.Certificate) Required(password, nameof(password));
            if (kind != LoginKind.Account && kind != LoginKind.Certificate && kind != LoginKind.Mobile)
                throw new System.ArgumentOutOfRangeException(nameof(kind));
            return Request(() => NativeMethods.SGA_Login(userName, password, (int)kind), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> ThirdPartyLoginAsync(string appKey, CancellationToken cancellationToken = default)
        {
            Required(appKey, nameof(appKey));
            return Request(() => NativeMethods.SGA_ThirdPartyLogin(appKey), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> GetTokenByCodeAsync(string code, CancellationToken cancellationToken = default)
        {
            Required(code, nameof(code));
            return Request(() => NativeMethods.SGA_GetTokenByCode(code), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> LogoutAsync(CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_Logout(), cancellationToken);

        /// <inheritdoc />
        public Task<SgaResult> GetSelfInfoAsync(CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_GetSelfInfo(), cancellationToken);

        /// <inheritdoc />
        public Task<SgaResult> GetUserInfoAsync(string email, CancellationToken cancellationToken = default)
        {
            Required(email, nameof(email));
            return Request(() => NativeMethods.SGA_GetOtherUserInfo(email), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> RequestVerificationCodeAsync(string mobile, CancellationToken cancellationToken = default)
        {
            Required(mobile, nameof(mobile));
            return Request(() => NativeMethods.SGA_Random(mobile), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> SendMobileCodeAsync(string mobile, bool sendMessage = true, bool forRegistration = false,
                                                   CancellationToken cancellationToken = default)
        {
            Required(mobile, nameof(mobile));
            return Request(() => NativeMethods.SGA_SendMobileRandom(mobile, Flag(!sendMessage), Flag(forRegistration)),
                           cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> ValidateCodeAsync(string? email, string? mobile, string code,
                                                 CancellationToken cancellationToken = default)
        {
            Required(code, nameof(code));
            return Request(() => NativeMethods.SGA_ValidateCode(email, mobile, code), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> SearchByNameAsync(string name, CancellationToken cancellationToken = default)
        {
            Required(name, nameof(name));
            return Request(() => NativeMethods.SGA_SearchByname(name), cancellationToken);
        }
    }
}

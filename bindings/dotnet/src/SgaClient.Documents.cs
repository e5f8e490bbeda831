using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        /// <inheritdoc />
        public Task<SgaResult> SignDocumentAsync(int docId, int sealId, int signType, string? email, string signPassword,
                                                 int posType, string? posPage, double posX, double posY, string? key,
                                                 CancellationToken cancellationToken = default)
        {
            Required(signPassword, nameof(signPassword));
            return Request(() => NativeMethods.SGA_SignDocForSeal(docId, sealId, signType, email, signPassword, posType,
                                                                  posPage, posX, posY, key), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> SignHashAsync(string hash, string signPassword, CancellationToken cancellationToken = default)
        {
            Required(hash, nameof(hash));
            Required(signPassword, nameof(signPassword));
            return Request(() => NativeMethods.SGA_SignHash(hash, signPassword), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> ReportSignResultAsync(string timestamp, string docName, string docHash, string? docContent,
                                                     string signInfo, string certId, string sealId,
                                                     CancellationToken cancellationToken = default)
        {
            Required(timestamp, nameof(timestamp));
            Required(docName, nameof(docName));
            Required(docHash, nameof(docHash));
            Required(signInfo, nameof(signInfo));
            Required(certId, nameof(certId));
            Required(sealId, nameof(sealId));
            return Request(() => NativeMethods.SGA_ReportSignResult(timestamp, docName, docHash, docContent, signInfo,
                                                                    certId, sealId), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> SendSignedEmailAsync(int docId, CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_SendSignOkEmail(docId), cancellationToken);

        /// <inheritdoc />
        public Task<SgaResult> AddReceiverAsync(int docId, string email, int type, bool sendMessage,
                                                CancellationToken cancellationToken = default)
        {
            Required(email, nameof(email));
            return Request(() => NativeMethods.SGA_AddReceiver(docId, email, type, Flag(sendMessage)), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> GetDownloadUrlAsync(int docId, string? email = null, CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_GetDownLoadUrl(docId, email), cancellationToken);

        /// <inheritdoc />
        public Task<SgaResult> GetDocumentListAsync(int type, int pageSize, int startIndex, string? docName = null,
                                                    int docId = 0, CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_GetDocListByType(type, pageSize, startIndex, docName, docId), cancellationToken);
    }
}

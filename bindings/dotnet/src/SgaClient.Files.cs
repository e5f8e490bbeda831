using System;
using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        /// <inheritdoc />
        public Task<SgaResult> SendFileAsync(string docName, string filePath, int docType = 1, bool realSign = false,
                                             string? comment = null, IProgress<TransferProgress>? progress = null,
                                             CancellationToken cancellationToken = default)
        {
            Required(docName, nameof(docName));
            Required(filePath, nameof(filePath));
            return Transfer(() => NativeMethods.SGA_SendFile(docName, filePath, docType, Flag(realSign), comment),
                            progress, cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> ConvertToPdfAsync(string filePath, string docType, IProgress<TransferProgress>? progress = null,
                                                 CancellationToken cancellationToken = default)
        {
            Required(filePath, nameof(filePath));
            Required(docType, nameof(docType));
            return Transfer(() => NativeMethods.SGA_Conv2PDF(0, filePath, docType), progress, cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> DownloadFileAsync(string url, string localPath, IProgress<TransferProgress>? progress = null,
                                                 CancellationToken cancellationToken = default)
        {
            Required(url, nameof(url));
            Required(localPath, nameof(localPath));
            return Transfer(() => NativeMethods.SGA_DownLoadFile(url, localPath), progress, cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> DownloadFileAsync(string url, string localPath, int eventNumber,
                                                 IProgress<TransferProgress>? progress = null,
                                                 CancellationToken cancellationToken = default)
        {
            Required(url, nameof(url));
            Required(localPath, nameof(localPath));
            CheckEventNumber(eventNumber);
            // Under the submit lock: no other request of the binding takes the number.
            return Transfer(() =>
            {
                NativeMethods.SGA_SetCallbackEventID(eventNumber);
                return NativeMethods.SGA_DownLoadFile(url, localPath);
            }, progress, cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> UploadFileAsync(string url, string filePath, string? fieldName = null, string? extraParam = null,
                                               IProgress<TransferProgress>? progress = null,
                                               CancellationToken cancellationToken = default)
        {
            Required(url, nameof(url));
            Required(filePath, nameof(filePath));
            return Transfer(() => NativeMethods.SGA_UpLoadFile(url, filePath, fieldName, extraParam), progress,
                            cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> UploadPostScriptFilesAsync(string jsonText, string baseDir,
                                                          IProgress<TransferProgress>? progress = null,
                                                          CancellationToken cancellationToken = default)
        {
            Required(jsonText, nameof(jsonText));
            Required(baseDir, nameof(baseDir));
            return Transfer(() => NativeMethods.SGA_UploadPSConvDepFiles(jsonText, baseDir), progress, cancellationToken);
        }
    }
}

using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        /// <inheritdoc />
        public Task<SgaResult> GetReceiversInfoAsync(string organCode, int page = 1, CancellationToken cancellationToken = default)
        {
            Required(organCode, nameof(organCode));
            return Request(() => NativeMethods.SGA_GetReserversInfo(organCode, page), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> GetEncryptionCertificateAsync(string code, int type, CancellationToken cancellationToken = default)
        {
            Required(code, nameof(code));
            return Request(() => NativeMethods.SGA_GetEncryptCert(code, type), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> GetEncryptionCertificatesAsync(IEnumerable<CertificateReceiver> receivers,
                                                              CancellationToken cancellationToken = default)
        {
            CertificateReceiver[] list = Required(receivers, nameof(receivers)).ToArray();
            if (list.Length == 0) throw new ArgumentException("At least one receiver is needed.", nameof(receivers));
            foreach (CertificateReceiver receiver in list)
            {
                if (string.IsNullOrEmpty(receiver.Code))
                    throw new ArgumentException("Every receiver needs a code.", nameof(receivers));
            }
            // The whole list is made and sent inside one export call, under the lock that
            // every request of the binding takes.
            return Request(() =>
            {
                NativeMethods.SGA_GetEncryptCert_Init(out int handle);
                foreach (CertificateReceiver receiver in list)
                {
                    int rc = NativeMethods.SGA_GetEncryptCert_Update(handle, receiver.Code, receiver.Type);
                    if (rc != 0) return rc;
                }
                return NativeMethods.SGA_GetEncryptCert_Finish(handle);
            }, cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> GetDefaultEncryptionCertificateAsync(string? serialNumber = null,
                                                                    CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_GetDefaultEncryptCert(serialNumber), cancellationToken);

        /// <inheritdoc />
        public Task<SgaResult> PrivateKeyDecryptAsync(string orgCode, int orgCodeType, string data,
                                                      CancellationToken cancellationToken = default)
        {
            Required(orgCode, nameof(orgCode));
            Required(data, nameof(data));
            return Request(() => NativeMethods.SGA_PriKeyDecrypt(orgCode, orgCodeType, data), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> UploadPrintControlInfoAsync(string fileHash, string fileName, string printInfo,
                                                           CancellationToken cancellationToken = default)
        {
            Required(fileHash, nameof(fileHash));
            Required(fileName, nameof(fileName));
            Required(printInfo, nameof(printInfo));
            return Request(() => NativeMethods.SGA_UploadPrintCtrlInfo(fileHash, fileName, printInfo), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> GetPrintCountAsync(string printId, CancellationToken cancellationToken = default)
        {
            Required(printId, nameof(printId));
            return Request(() => NativeMethods.SGA_GetPrintCount(printId), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> UpdatePrintCountAsync(string printId, int printCount, CancellationToken cancellationToken = default)
        {
            Required(printId, nameof(printId));
            return Request(() => NativeMethods.SGA_UpdatePrintInfo(printId, printCount), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> UploadPrintControlLogAsync(string logBody, CancellationToken cancellationToken = default)
        {
            Required(logBody, nameof(logBody));
            return Request(() => NativeMethods.SGA_UploadPrintCtrlLog(logBody), cancellationToken);
        }
    }
}

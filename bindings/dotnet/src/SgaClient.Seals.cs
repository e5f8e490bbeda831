using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        /// <inheritdoc />
        public Task<SgaResult> GetSealListAsync(bool useLoginCertificate, int sealId = 0, string? certSerial = null,
                                                CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_GetSealList(Flag(useLoginCertificate), sealId, certSerial), cancellationToken);

        /// <inheritdoc />
        public Task<SgaResult> GetSealUrlAsync(string fileKey, int imageFlag, CancellationToken cancellationToken = default)
        {
            Required(fileKey, nameof(fileKey));
            return Request(() => NativeMethods.SGA_GetSealUrl(fileKey, imageFlag), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> GetSealUrlAsync(string fileKey, int imageFlag, int eventNumber,
                                               CancellationToken cancellationToken = default)
        {
            Required(fileKey, nameof(fileKey));
            CheckEventNumber(eventNumber);
            return Request(() =>
            {
                NativeMethods.SGA_SetCallbackEventID(eventNumber);
                return NativeMethods.SGA_GetSealUrl(fileKey, imageFlag);
            }, cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> CompressSealAsync(string? originSeal, string image, int color, bool upload,
                                                 CancellationToken cancellationToken = default)
        {
            Required(image, nameof(image));
            return Request(() => NativeMethods.SGA_CompressSeal(originSeal, image, color, Flag(upload)), cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> AddSealAsync(string? url, string image, string name, bool isDefault, int type, int width = 0,
                                            int height = 0, CancellationToken cancellationToken = default)
        {
            Required(image, nameof(image));
            Required(name, nameof(name));
            return Request(() => NativeMethods.SGA_AddSeal(url, image, name, Flag(isDefault), type, width, height),
                           cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> MakeTemporarySealAsync(string? url, string image, string name, bool isDefault, int type,
                                                      int width = 0, int height = 0,
                                                      CancellationToken cancellationToken = default)
        {
            Required(image, nameof(image));
            Required(name, nameof(name));
            return Request(() => NativeMethods.SGA_MakeTempSeal(url, image, name, Flag(isDefault), type, width, height),
                           cancellationToken);
        }

        /// <inheritdoc />
        public Task<SgaResult> SetDefaultSealAsync(int sealId, CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_ModifySeal(sealId), cancellationToken);

        /// <inheritdoc />
        public Task<SgaResult> DeleteSealAsync(int sealId, CancellationToken cancellationToken = default) =>
            Request(() => NativeMethods.SGA_DeleteSeal(sealId), cancellationToken);

        /// <inheritdoc />
        public Task<SgaResult> CreateSealFromTemplateAsync(string? email, string templateName, bool save,
                                                           CancellationToken cancellationToken = default)
        {
            Required(templateName, nameof(templateName));
            return Request(() => NativeMethods.SGA_TemplateSeal(email, templateName, Flag(save)), cancellationToken);
        }
    }
}

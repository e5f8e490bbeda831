using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        /// <summary>Lists the seals of a certificate, optionally one seal (<c>SGA_GetSealList</c>, event 7).</summary>
        public Task<SgaResult> GetSealListAsync(int useLoginCertificate, int sealId, string certSerial) =>
            Request(() => NativeMethods.SGA_GetSealList(useLoginCertificate, sealId, certSerial));

        /// <summary>Asks for the download address of a seal image (<c>SGA_GetSealUrl</c>, event 31 or the custom event number).</summary>
        public Task<SgaResult> GetSealUrlAsync(string fileKey, int imgFlag) =>
            Request(() => NativeMethods.SGA_GetSealUrl(fileKey, imgFlag));

        /// <summary>Asks for the compressed form of a seal image (<c>SGA_CompressSeal</c>, event 15).</summary>
        public Task<SgaResult> CompressSealAsync(string originSeal, string file, int color, int isUpload) =>
            Request(() => NativeMethods.SGA_CompressSeal(originSeal, file, color, isUpload));

        /// <summary>Saves a seal image to the account (<c>SGA_AddSeal</c>, event 16).</summary>
        public Task<SgaResult> AddSealAsync(string url, string file, string name, int isDefault, int type, int width,
                                            int height) =>
            Request(() => NativeMethods.SGA_AddSeal(url, file, name, isDefault, type, width, height));

        /// <summary>Has the server make a temporary seal (<c>SGA_MakeTempSeal</c>, event 37).</summary>
        public Task<SgaResult> MakeTempSealAsync(string url, string file, string name, int isDefault, int type,
                                                 int width, int height) =>
            Request(() => NativeMethods.SGA_MakeTempSeal(url, file, name, isDefault, type, width, height));

        /// <summary>Makes a seal the account's default seal (<c>SGA_ModifySeal</c>, event 27).</summary>
        public Task<SgaResult> ModifySealAsync(int sesealId) => Request(() => NativeMethods.SGA_ModifySeal(sesealId));

        /// <summary>Deletes a seal (<c>SGA_DeleteSeal</c>, event 28).</summary>
        public Task<SgaResult> DeleteSealAsync(int sesealId) => Request(() => NativeMethods.SGA_DeleteSeal(sesealId));

        /// <summary>Has the server make a seal from a template (<c>SGA_TemplateSeal</c>, event 29).</summary>
        public Task<SgaResult> TemplateSealAsync(string email, string templateName, int isSave) =>
            Request(() => NativeMethods.SGA_TemplateSeal(email, templateName, isSave));
    }
}

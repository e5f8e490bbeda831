using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        /// <summary>Lists the accounts of an organisation, one page at a time (<c>SGA_GetReserversInfo</c>, event 21).</summary>
        public Task<SgaResult> GetReserversInfoAsync(string organCode, int curpage) =>
            Request(() => NativeMethods.SGA_GetReserversInfo(organCode, curpage));

        /// <summary>Asks for the encryption certificate of one receiver (<c>SGA_GetEncryptCert</c>, event 22).</summary>
        public Task<SgaResult> GetEncryptCertAsync(string code, int type) =>
            Request(() => NativeMethods.SGA_GetEncryptCert(code, type));

        /// <summary>
        /// Opens an empty encryption-certificate list (<c>SGA_GetEncryptCert_Init</c>); the
        /// list is one per process. Returns its handle.
        /// </summary>
        public int OpenEncryptCertList()
        {
            int handle;
            NativeMethods.SGA_GetEncryptCert_Init(out handle);
            return handle;
        }

        /// <summary>Adds a receiver to the open list (<c>SGA_GetEncryptCert_Update</c>).</summary>
        /// <returns>0; 5100 for an empty code; 2300 for no open list or a wrong handle.</returns>
        public int AddToEncryptCertList(int handle, string code, int type) =>
            NativeMethods.SGA_GetEncryptCert_Update(handle, code, type);

        /// <summary>
        /// Asks for the certificates of the listed receivers and closes the list
        /// (<c>SGA_GetEncryptCert_Finish</c>, event 35); return code 2300 when there is nothing to send.
        /// </summary>
        public Task<SgaResult> FinishEncryptCertListAsync(int handle) =>
            Request(() => NativeMethods.SGA_GetEncryptCert_Finish(handle));

        /// <summary>Asks for the default encryption certificate of a signing certificate, the login's when empty (<c>SGA_GetDefaultEncryptCert</c>, event 36).</summary>
        public Task<SgaResult> GetDefaultEncryptCertAsync(string sn) =>
            Request(() => NativeMethods.SGA_GetDefaultEncryptCert(sn));

        /// <summary>Has the server decrypt data with an organisation's private key (<c>SGA_PriKeyDecrypt</c>, event 39); 5100 on empty arguments.</summary>
        public Task<SgaResult> PriKeyDecryptAsync(string orgCode, int orgCodeType, string data) =>
            Request(() => NativeMethods.SGA_PriKeyDecrypt(orgCode, orgCodeType, data));

        /// <summary>Registers print-control information for a file (<c>SGA_UploadPrintCtrlInfo</c>, event 23, or 41 for a count bound to a serial number).</summary>
        public Task<SgaResult> UploadPrintCtrlInfoAsync(string fileHash, string fileName, string printInfo) =>
            Request(() => NativeMethods.SGA_UploadPrintCtrlInfo(fileHash, fileName, printInfo));

        /// <summary>Asks for the print count of a print id (<c>SGA_GetPrintCount</c>, event 24).</summary>
        public Task<SgaResult> GetPrintCountAsync(string printId) =>
            Request(() => NativeMethods.SGA_GetPrintCount(printId));

        /// <summary>Sets the print count of a print id (<c>SGA_UpdatePrintInfo</c>, event 25).</summary>
        public Task<SgaResult> UpdatePrintInfoAsync(string printId, int printCount) =>
            Request(() => NativeMethods.SGA_UpdatePrintInfo(printId, printCount));

        /// <summary>Uploads a print-control log record given as JSON text (<c>SGA_UploadPrintCtrlLog</c>, event 40); 5100 when empty.</summary>
        public Task<SgaResult> UploadPrintCtrlLogAsync(string logBody) =>
            Request(() => NativeMethods.SGA_UploadPrintCtrlLog(logBody));
    }
}

using System;
using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        // File transfers (upload, conversion, download, generic upload, PostScript
        // resources) report progress and stop on cancellation; see Transfers.

        /// <summary>Uploads a document (<c>SGA_SendFile</c>, event 8).</summary>
        /// <param name="docName">Name of the document on the platform.</param>
        /// <param name="filePath">The local file.</param>
        /// <param name="docType">Document type.</param>
        /// <param name="isRealSign">Real-signing flag.</param>
        /// <param name="docComment">Comment.</param>
        /// <param name="progress">Receives the library's progress reports while the transfer runs (see <see cref="DownLoadFileAsync"/>).</param>
        /// <param name="ct">Stops the transfer (see <see cref="DownLoadFileAsync"/>).</param>
        /// <returns>The outcome; return code 1 for an empty file, 2 for one that cannot be opened.</returns>
        public Task<SgaResult> SendFileAsync(string docName, string filePath, int docType, int isRealSign,
                                             string docComment, IProgress<TransferProgress> progress = null,
                                             CancellationToken ct = default(CancellationToken)) =>
            Transfers.Run(() => NativeMethods.SGA_SendFile(docName, filePath, docType, isRealSign, docComment),
                          progress, ct);

        /// <summary>Sends a document to the conversion server to be turned into PDF (<c>SGA_Conv2PDF</c>, event 9).</summary>
        /// <param name="filePath">The local file.</param>
        /// <param name="docType">Its type as text, e.g. "doc".</param>
        /// <param name="progress">Progress reports (see <see cref="DownLoadFileAsync"/>).</param>
        /// <param name="ct">Stops the transfer (see <see cref="DownLoadFileAsync"/>).</param>
        public Task<SgaResult> ConvertToPdfAsync(string filePath, string docType,
                                                 IProgress<TransferProgress> progress = null,
                                                 CancellationToken ct = default(CancellationToken)) =>
            Transfers.Run(() => NativeMethods.SGA_Conv2PDF(0, filePath, docType), progress, ct);

        /// <summary>Downloads a URL into a local file (<c>SGA_DownLoadFile</c>, event 17 or the custom event number).</summary>
        /// <param name="url">Any http or https URL.</param>
        /// <param name="localPath">The file to write (created, or emptied when it exists).</param>
        /// <param name="progress">
        /// Receives the library's progress reports, on a library thread (<see cref="Progress{T}"/>
        /// forwards them to its own context). The library's reports do not say which transfer
        /// they belong to: while several transfers with a progress object run at once, each
        /// of those objects receives the reports of all of them.
        /// </param>
        /// <param name="ct">
        /// Cancelling calls <c>SGA_StopDown(1)</c> while the transfer runs, which stops every
        /// file transfer of the process running at that moment; each then completes with
        /// error code 42 (the task completes with that result, it is not cancelled). A token
        /// already cancelled makes no request and returns a cancelled task.
        /// </param>
        /// <returns>On success error code 0 and <c>{"errCode":0,"msg":"LOCAL FILE"}</c> (the plain file name under a custom event number).</returns>
        public Task<SgaResult> DownLoadFileAsync(string url, string localPath,
                                                 IProgress<TransferProgress> progress = null,
                                                 CancellationToken ct = default(CancellationToken)) =>
            Transfers.Run(() => NativeMethods.SGA_DownLoadFile(url, localPath), progress, ct);

        /// <summary>Uploads a file to a URL as a multipart form (<c>SGA_UpLoadFile</c>, event 30).</summary>
        /// <param name="url">The server's URL.</param>
        /// <param name="filePath">The local file.</param>
        /// <param name="fieldName">Part name of the file ("file" when null or empty).</param>
        /// <param name="extraParam">Further members of the form.</param>
        /// <param name="progress">Progress reports (see <see cref="DownLoadFileAsync"/>).</param>
        /// <param name="ct">Stops the transfer (see <see cref="DownLoadFileAsync"/>).</param>
        public Task<SgaResult> UpLoadFileAsync(string url, string filePath, string fieldName, string extraParam,
                                               IProgress<TransferProgress> progress = null,
                                               CancellationToken ct = default(CancellationToken)) =>
            Transfers.Run(() => NativeMethods.SGA_UpLoadFile(url, filePath, fieldName, extraParam), progress,
                          ct);

        /// <summary>Uploads the resource files of a PostScript conversion (<c>SGA_UploadPSConvDepFiles</c>, event 38).</summary>
        /// <param name="jsonText">The job as JSON text.</param>
        /// <param name="baseDir">Folder of the resource files.</param>
        /// <param name="progress">Progress reports (see <see cref="DownLoadFileAsync"/>).</param>
        /// <param name="ct">Stops the transfer (see <see cref="DownLoadFileAsync"/>).</param>
        /// <returns>The outcome; return code 5100 or 2308 on bad arguments.</returns>
        public Task<SgaResult> UploadPSConvDepFilesAsync(string jsonText, string baseDir,
                                                         IProgress<TransferProgress> progress = null,
                                                         CancellationToken ct = default(CancellationToken)) =>
            Transfers.Run(() => NativeMethods.SGA_UploadPSConvDepFiles(jsonText, baseDir), progress, ct);

        /// <summary>Has the server sign a stored document with a seal at a place on a page (<c>SGA_SignDocForSeal</c>, event 10).</summary>
        public Task<SgaResult> SignDocForSealAsync(int docId, int sealId, int signType, string email, string signPwd,
                                                   int posType, string posPage, double posX, double posY,
                                                   string key) =>
            Request(() => NativeMethods.SGA_SignDocForSeal(docId, sealId, signType, email, signPwd, posType, posPage,
                                                           posX, posY, key));

        /// <summary>Has the server sign a digest (<c>SGA_SignHash</c>, event 11).</summary>
        public Task<SgaResult> SignHashAsync(string hash, string signPwd) =>
            Request(() => NativeMethods.SGA_SignHash(hash, signPwd));

        /// <summary>Reports a signature made locally (<c>SGA_ReportSignResult</c>, event 6).</summary>
        public Task<SgaResult> ReportSignResultAsync(string timestamp, string docName, string docHash,
                                                     string docContent, string signInfo, string certId,
                                                     string sealId) =>
            Request(() => NativeMethods.SGA_ReportSignResult(timestamp, docName, docHash, docContent, signInfo, certId,
                                                             sealId));

        /// <summary>Has the server mail the completed-signing notice of a document (<c>SGA_SendSignOkEmail</c>, event 12).</summary>
        public Task<SgaResult> SendSignOkEmailAsync(int docId) => Request(() => NativeMethods.SGA_SendSignOkEmail(docId));

        /// <summary>Adds a recipient to a document (<c>SGA_AddReceiver</c>, event 14).</summary>
        public Task<SgaResult> AddReceiverAsync(int docId, string email, int type, int isSendMsg) =>
            Request(() => NativeMethods.SGA_AddReceiver(docId, email, type, isSendMsg));

        /// <summary>Asks for the download address of a document (<c>SGA_GetDownLoadUrl</c>, event 19).</summary>
        public Task<SgaResult> GetDownLoadUrlAsync(int docId, string email) =>
            Request(() => NativeMethods.SGA_GetDownLoadUrl(docId, email));

        /// <summary>Asks for one page of the user's documents of a type (<c>SGA_GetDocListByType</c>, event 20).</summary>
        public Task<SgaResult> GetDocListByTypeAsync(int type, int pageSize, int startIndex, string docName, int docId) =>
            Request(() => NativeMethods.SGA_GetDocListByType(type, pageSize, startIndex, docName, docId));
    }
}

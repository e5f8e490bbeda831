using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    /// <summary>
    /// The operations of libsga as Task-based calls; <see cref="SgaClient"/> makes them
    /// with the native library, and a test may put its own in its place.
    /// </summary>
    /// <remarks>
    /// <para>Every call that makes a request returns a task that completes with that
    /// request's own outcome (also with many requests in flight from many threads);
    /// awaiting code continues on the thread pool, never on the library's thread.</para>
    /// <para>A <see cref="CancellationToken"/> cancels a call: its task is then cancelled
    /// (<see cref="OperationCanceledException"/>) and the library's late outcome is
    /// dropped; a file transfer is stopped as well.</para>
    /// <para>A call the library refuses without a request (an empty or unreadable file,
    /// a JSON argument that does not parse, an empty certificate list) completes at once
    /// with <see cref="SgaResult.ReturnCode"/> saying why; a required argument that is
    /// null throws <see cref="ArgumentNullException"/> before anything is sent.</para>
    /// <para>Settings, the session (the login's token) and the custom event number are
    /// the process's: they are shared by every client.</para>
    /// </remarks>
    public interface ISgaClient
    {
        // ---- Settings and the session --------------------------------------------

        /// <summary>The login flag (<c>SGA_IsLogin</c>): true after a successful login until logout.</summary>
        bool IsLoggedIn { get; }

        /// <summary>
        /// Changes a server setting for the running process (<c>SGA_SetInitUrl</c>); nothing is
        /// written to the INI file. Call it before <see cref="InitAsync"/>, so that discovery
        /// asks the intended server.
        /// </summary>
        /// <param name="kind">Which setting.</param>
        /// <param name="value">Its value: a URL, or "host:port" for the two server kinds.</param>
        void SetInitUrl(InitUrlKind kind, string value);

        /// <summary>
        /// Stops every file transfer of the process running at this moment
        /// (<c>SGA_StopDown(1)</c>), whoever started it; each then ends with transport code 42,
        /// or is cancelled when a token of its own was cancelled too.
        /// </summary>
        void StopAllTransfers();

        /// <summary>
        /// Records the project credentials, computes the device identity and asks the
        /// monitoring server for the server addresses (<c>SGA_Init</c>, event 1); the answer
        /// updates the process's addresses and the INI file before the task completes.
        /// </summary>
        /// <param name="projectId">The project id.</param>
        /// <param name="projectSecret">The project secret (never logged).</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>
        /// The outcome: the server addresses. With the INI setting <c>ServerFlag</c> not 0 no
        /// request is made, and <see cref="SgaResult.ReturnCode"/> carries that setting.
        /// </returns>
        Task<SgaResult> InitAsync(string projectId, string projectSecret, CancellationToken cancellationToken = default);

        /// <summary>
        /// Logs in (<c>SGA_Login</c>, event 2). A successful answer stores the session token
        /// and sets <see cref="IsLoggedIn"/> before the task completes.
        /// </summary>
        /// <param name="userName">The account name or e-mail, the mobile number, or for
        /// <see cref="LoginKind.Certificate"/> the Base64 text of a DER X.509 certificate.</param>
        /// <param name="password">The password (sent as its MD5) or, for a mobile login, a
        /// verification code; not used for a certificate login, where it may be null.</param>
        /// <param name="kind">What <paramref name="userName"/> is.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: <c>token</c> and <c>errCode</c>; a wrong password is an answer
        /// whose <see cref="SgaResult.PlatformCode"/> is not 0.</returns>
        Task<SgaResult> LoginAsync(string userName, string? password, LoginKind kind = LoginKind.Account,
                                   CancellationToken cancellationToken = default);

        /// <summary>Logs in on behalf of another application (<c>SGA_ThirdPartyLogin</c>, event 32).</summary>
        /// <param name="appKey">The application key the other application was given.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome, as a login's: the token becomes the session token.</returns>
        Task<SgaResult> ThirdPartyLoginAsync(string appKey, CancellationToken cancellationToken = default);

        /// <summary>Exchanges an authorization code for a session token (<c>SGA_GetTokenByCode</c>, event 33).</summary>
        /// <param name="code">The authorization code.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome, as a login's.</returns>
        Task<SgaResult> GetTokenByCodeAsync(string code, CancellationToken cancellationToken = default);

        /// <summary>
        /// Clears the login flag at once and has the server delete the session token
        /// (<c>SGA_Logout</c>, event 3).
        /// </summary>
        /// <param name="cancellationToken">Cancels the call (the flag is cleared all the same).</param>
        /// <returns>The outcome: <c>errCode</c> and <c>msg</c>.</returns>
        Task<SgaResult> LogoutAsync(CancellationToken cancellationToken = default);

        // ---- Accounts and verification codes ----------------------------------------

        /// <summary>Reads the logged-in user's account information (<c>SGA_GetSelfInfo</c>, event 5).</summary>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the account.</returns>
        Task<SgaResult> GetSelfInfoAsync(CancellationToken cancellationToken = default);

        /// <summary>Reads another user's information (<c>SGA_GetOtherUserInfo</c>, event 4).</summary>
        /// <param name="email">The other user's e-mail address.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the other account.</returns>
        Task<SgaResult> GetUserInfoAsync(string email, CancellationToken cancellationToken = default);

        /// <summary>Has the platform send a verification code to a mobile number (<c>SGA_Random</c>, event 18).</summary>
        /// <param name="mobile">The mobile number.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome.</returns>
        Task<SgaResult> RequestVerificationCodeAsync(string mobile, CancellationToken cancellationToken = default);

        /// <summary>
        /// Asks for a verification code for a mobile number, also before a login
        /// (<c>SGA_SendMobileRandom</c>, event 34).
        /// </summary>
        /// <param name="mobile">The mobile number.</param>
        /// <param name="sendMessage">False asks the platform not to send the text message (<c>noSend</c> 1).</param>
        /// <param name="forRegistration">True when the code is for a new account (<c>isRegist</c> 1).</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome.</returns>
        Task<SgaResult> SendMobileCodeAsync(string mobile, bool sendMessage = true, bool forRegistration = false,
                                            CancellationToken cancellationToken = default);

        /// <summary>Checks a verification code (<c>SGA_ValidateCode</c>, event 13).</summary>
        /// <param name="email">The e-mail address the code was sent for, or null.</param>
        /// <param name="mobile">The mobile number the code was sent to, or null.</param>
        /// <param name="code">The code.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: <see cref="SgaResult.PlatformCode"/> 0 when the code matches.</returns>
        Task<SgaResult> ValidateCodeAsync(string? email, string? mobile, string code,
                                          CancellationToken cancellationToken = default);

        /// <summary>Searches organisations and persons by name (<c>SGA_SearchByname</c>, event 26).</summary>
        /// <param name="name">Part of an organisation's or person's name.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: organisations and persons.</returns>
        Task<SgaResult> SearchByNameAsync(string name, CancellationToken cancellationToken = default);

        // ---- File transfers -------------------------------------------------------

        /// <summary>Uploads a document to the platform (<c>SGA_SendFile</c>, event 8), a file transfer.</summary>
        /// <param name="docName">The document's name on the platform.</param>
        /// <param name="filePath">The local file.</param>
        /// <param name="docType">The document type, as the platform numbers it.</param>
        /// <param name="realSign">The real-signing flag (<c>isRealSign</c>).</param>
        /// <param name="comment">A comment, or null.</param>
        /// <param name="progress">Receives this transfer's progress reports, on a library
        /// thread; during an upload they describe the server's answer (see <see cref="TransferProgress"/>).</param>
        /// <param name="cancellationToken">Stops the transfer and cancels the call.</param>
        /// <returns>The outcome: the stored document (<c>docId</c>); <see cref="SgaReturnCode.FileEmpty"/>
        /// or <see cref="SgaReturnCode.FileUnreadable"/> without a request.</returns>
        Task<SgaResult> SendFileAsync(string docName, string filePath, int docType = 1, bool realSign = false,
                                      string? comment = null, IProgress<TransferProgress>? progress = null,
                                      CancellationToken cancellationToken = default);

        /// <summary>Has the conversion server turn a document into PDF (<c>SGA_Conv2PDF</c>, event 9), a file transfer.</summary>
        /// <param name="filePath">The local file.</param>
        /// <param name="docType">Its type as text, e.g. "doc".</param>
        /// <param name="progress">Receives this transfer's progress reports (see <see cref="SendFileAsync"/>).</param>
        /// <param name="cancellationToken">Stops the transfer and cancels the call.</param>
        /// <returns>The outcome: the conversion, with the <c>url</c> of the PDF.</returns>
        Task<SgaResult> ConvertToPdfAsync(string filePath, string docType, IProgress<TransferProgress>? progress = null,
                                          CancellationToken cancellationToken = default);

        /// <summary>Downloads a URL into a local file (<c>SGA_DownLoadFile</c>, event 17), a file transfer.</summary>
        /// <param name="url">Any http or https URL.</param>
        /// <param name="localPath">The file to write, created or emptied.</param>
        /// <param name="progress">Receives this transfer's progress reports, on a library thread
        /// (<see cref="Progress{T}"/> forwards them to its own context).</param>
        /// <param name="cancellationToken">Stops the transfer and cancels the call; the file then holds the part received.</param>
        /// <returns>
        /// The outcome: <c>{"errCode":0,"msg":"LOCAL FILE"}</c> once the file is whole. Only
        /// <see cref="SgaResult.Succeeded"/> means the file is whole; after a failure the file
        /// holds whatever arrived (after transport code 22 the server's error page).
        /// </returns>
        Task<SgaResult> DownloadFileAsync(string url, string localPath, IProgress<TransferProgress>? progress = null,
                                          CancellationToken cancellationToken = default);

        /// <summary>
        /// Downloads a URL into a local file under a custom event number
        /// (<c>SGA_SetCallbackEventID</c> and <c>SGA_DownLoadFile</c>), a file transfer.
        /// </summary>
        /// <param name="url">Any http or https URL.</param>
        /// <param name="localPath">The file to write, created or emptied.</param>
        /// <param name="eventNumber">The event number the outcome arrives with, 10001 to 99999.</param>
        /// <param name="progress">Receives this transfer's progress reports.</param>
        /// <param name="cancellationToken">Stops the transfer and cancels the call.</param>
        /// <returns>The outcome under <paramref name="eventNumber"/>, with the plain local file name as its text.</returns>
        Task<SgaResult> DownloadFileAsync(string url, string localPath, int eventNumber,
                                          IProgress<TransferProgress>? progress = null,
                                          CancellationToken cancellationToken = default);

        /// <summary>Uploads a file to a URL as a multipart form (<c>SGA_UpLoadFile</c>, event 30), a file transfer.</summary>
        /// <param name="url">The server's URL.</param>
        /// <param name="filePath">The local file.</param>
        /// <param name="fieldName">The form part of the file; null for "file".</param>
        /// <param name="extraParam">Further members of the form, or null.</param>
        /// <param name="progress">Receives this transfer's progress reports (see <see cref="SendFileAsync"/>).</param>
        /// <param name="cancellationToken">Stops the transfer and cancels the call.</param>
        /// <returns>The outcome: whatever the server answers.</returns>
        Task<SgaResult> UploadFileAsync(string url, string filePath, string? fieldName = null, string? extraParam = null,
                                        IProgress<TransferProgress>? progress = null,
                                        CancellationToken cancellationToken = default);

        /// <summary>
        /// Uploads the files of a PostScript conversion (<c>SGA_UploadPSConvDepFiles</c>,
        /// event 38), a file transfer.
        /// </summary>
        /// <param name="jsonText">A JSON object naming the PostScript file and its resource files.</param>
        /// <param name="baseDir">The folder of those files.</param>
        /// <param name="progress">Receives this transfer's progress reports (see <see cref="SendFileAsync"/>).</param>
        /// <param name="cancellationToken">Stops the transfer and cancels the call.</param>
        /// <returns>The outcome: the job; <see cref="SgaReturnCode.BadJson"/> or
        /// <see cref="SgaReturnCode.MissingArgument"/> without a request.</returns>
        Task<SgaResult> UploadPostScriptFilesAsync(string jsonText, string baseDir,
                                                   IProgress<TransferProgress>? progress = null,
                                                   CancellationToken cancellationToken = default);

        // ---- Documents and signing --------------------------------------------------

        /// <summary>Has the server sign a stored document with a seal (<c>SGA_SignDocForSeal</c>, event 10).</summary>
        /// <param name="docId">The document.</param>
        /// <param name="sealId">The seal; 0 for the default seal.</param>
        /// <param name="signType">The kind of signature, as the platform numbers it.</param>
        /// <param name="email">The signer's e-mail address, or null.</param>
        /// <param name="signPassword">The signing password (sent as its MD5, never logged).</param>
        /// <param name="posType">How the place is given, as the platform numbers it.</param>
        /// <param name="posPage">The page or pages, as text, or null.</param>
        /// <param name="posX">The horizontal position.</param>
        /// <param name="posY">The vertical position.</param>
        /// <param name="key">A keyword that places the seal, or null.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the signed document.</returns>
        Task<SgaResult> SignDocumentAsync(int docId, int sealId, int signType, string? email, string signPassword,
                                          int posType, string? posPage, double posX, double posY, string? key,
                                          CancellationToken cancellationToken = default);

        /// <summary>Has the server sign a digest (<c>SGA_SignHash</c>, event 11).</summary>
        /// <param name="hash">The digest.</param>
        /// <param name="signPassword">The signing password (sent as its MD5).</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the signature.</returns>
        Task<SgaResult> SignHashAsync(string hash, string signPassword, CancellationToken cancellationToken = default);

        /// <summary>Reports a signature made locally (<c>SGA_ReportSignResult</c>, event 6).</summary>
        /// <param name="timestamp">When it was signed.</param>
        /// <param name="docName">The document's name.</param>
        /// <param name="docHash">The document's digest.</param>
        /// <param name="docContent">The document's content, or null.</param>
        /// <param name="signInfo">The signature.</param>
        /// <param name="certId">The certificate's id (text holding an integer).</param>
        /// <param name="sealId">The seal's id.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the log record.</returns>
        Task<SgaResult> ReportSignResultAsync(string timestamp, string docName, string docHash, string? docContent,
                                              string signInfo, string certId, string sealId,
                                              CancellationToken cancellationToken = default);

        /// <summary>Has the server mail the completed-signing notice of a document (<c>SGA_SendSignOkEmail</c>, event 12).</summary>
        /// <param name="docId">The document.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome.</returns>
        Task<SgaResult> SendSignedEmailAsync(int docId, CancellationToken cancellationToken = default);

        /// <summary>Adds a recipient to a document (<c>SGA_AddReceiver</c>, event 14).</summary>
        /// <param name="docId">The document.</param>
        /// <param name="email">The recipient's e-mail address.</param>
        /// <param name="type">The kind of recipient, as the platform numbers it.</param>
        /// <param name="sendMessage">True to have the platform notify the recipient (<c>isSendMsg</c> 1).</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the recipients.</returns>
        Task<SgaResult> AddReceiverAsync(int docId, string email, int type, bool sendMessage,
                                         CancellationToken cancellationToken = default);

        /// <summary>Asks for the download address of a document (<c>SGA_GetDownLoadUrl</c>, event 19).</summary>
        /// <param name="docId">The document.</param>
        /// <param name="email">The e-mail address it was distributed to, or null.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the <c>url</c> to give <see cref="DownloadFileAsync(string, string, IProgress{TransferProgress}, CancellationToken)"/>.</returns>
        Task<SgaResult> GetDownloadUrlAsync(int docId, string? email = null, CancellationToken cancellationToken = default);

        /// <summary>Asks for one page of the user's documents (<c>SGA_GetDocListByType</c>, event 20).</summary>
        /// <param name="type">The document type; 0 for every type.</param>
        /// <param name="pageSize">Documents a page.</param>
        /// <param name="startIndex">The first document of the page.</param>
        /// <param name="docName">A name to look for, or null.</param>
        /// <param name="docId">A document to look for, or 0.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the documents and their total.</returns>
        Task<SgaResult> GetDocumentListAsync(int type, int pageSize, int startIndex, string? docName = null, int docId = 0,
                                             CancellationToken cancellationToken = default);

        // ---- Seals ------------------------------------------------------------------

        /// <summary>Lists the seals of a certificate, or one seal (<c>SGA_GetSealList</c>, event 7).</summary>
        /// <param name="useLoginCertificate">True for the certificate of the last certificate login.</param>
        /// <param name="sealId">One seal; 0 for all.</param>
        /// <param name="certSerial">The certificate's serial, or null.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the seals.</returns>
        Task<SgaResult> GetSealListAsync(bool useLoginCertificate, int sealId = 0, string? certSerial = null,
                                         CancellationToken cancellationToken = default);

        /// <summary>Asks for the download address of a seal image (<c>SGA_GetSealUrl</c>, event 31).</summary>
        /// <param name="fileKey">The image's file key.</param>
        /// <param name="imageFlag">Which image, as the platform numbers it.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the <c>url</c> of the image.</returns>
        Task<SgaResult> GetSealUrlAsync(string fileKey, int imageFlag, CancellationToken cancellationToken = default);

        /// <summary>
        /// Asks for the download address of a seal image under a custom event number
        /// (<c>SGA_SetCallbackEventID</c> and <c>SGA_GetSealUrl</c>).
        /// </summary>
        /// <param name="fileKey">The image's file key.</param>
        /// <param name="imageFlag">Which image, as the platform numbers it.</param>
        /// <param name="eventNumber">The event number the outcome arrives with, 10001 to 99999.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome under <paramref name="eventNumber"/>.</returns>
        Task<SgaResult> GetSealUrlAsync(string fileKey, int imageFlag, int eventNumber,
                                        CancellationToken cancellationToken = default);

        /// <summary>Asks for the compressed form of a seal image (<c>SGA_CompressSeal</c>, event 15).</summary>
        /// <param name="originSeal">The seal it replaces, or null.</param>
        /// <param name="image">The image, Base64.</param>
        /// <param name="color">The colour, as the platform numbers it.</param>
        /// <param name="upload">True to store the result on the platform.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the compressed image.</returns>
        Task<SgaResult> CompressSealAsync(string? originSeal, string image, int color, bool upload,
                                          CancellationToken cancellationToken = default);

        /// <summary>Saves a seal image to the account (<c>SGA_AddSeal</c>, event 16).</summary>
        /// <param name="url">The image's address, or null.</param>
        /// <param name="image">The image, Base64.</param>
        /// <param name="name">The seal's name.</param>
        /// <param name="isDefault">True to make it the default seal.</param>
        /// <param name="type">The kind of seal, as the platform numbers it.</param>
        /// <param name="width">Its width; sent when both sizes are above 0.</param>
        /// <param name="height">Its height; sent when both sizes are above 0.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the new seal (<c>sealId</c>).</returns>
        Task<SgaResult> AddSealAsync(string? url, string image, string name, bool isDefault, int type, int width = 0,
                                     int height = 0, CancellationToken cancellationToken = default);

        /// <summary>Has the server make a temporary seal (<c>SGA_MakeTempSeal</c>, event 37).</summary>
        /// <param name="url">The image's address, or null.</param>
        /// <param name="image">The image, Base64.</param>
        /// <param name="name">The seal's name.</param>
        /// <param name="isDefault">True to make it the default seal.</param>
        /// <param name="type">The kind of seal, as the platform numbers it.</param>
        /// <param name="width">Its width; sent when both sizes are above 0.</param>
        /// <param name="height">Its height; sent when both sizes are above 0.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the temporary seal.</returns>
        Task<SgaResult> MakeTemporarySealAsync(string? url, string image, string name, bool isDefault, int type,
                                               int width = 0, int height = 0,
                                               CancellationToken cancellationToken = default);

        /// <summary>Makes a seal the account's default seal (<c>SGA_ModifySeal</c>, event 27).</summary>
        /// <param name="sealId">The seal.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome.</returns>
        Task<SgaResult> SetDefaultSealAsync(int sealId, CancellationToken cancellationToken = default);

        /// <summary>Deletes a seal (<c>SGA_DeleteSeal</c>, event 28).</summary>
        /// <param name="sealId">The seal.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome.</returns>
        Task<SgaResult> DeleteSealAsync(int sealId, CancellationToken cancellationToken = default);

        /// <summary>Has the server make a seal from a template (<c>SGA_TemplateSeal</c>, event 29).</summary>
        /// <param name="email">Whose seal; null for the logged-in user.</param>
        /// <param name="templateName">The template.</param>
        /// <param name="save">True to store the seal on the account.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the seal image (and its <c>sealId</c> when saved).</returns>
        Task<SgaResult> CreateSealFromTemplateAsync(string? email, string templateName, bool save,
                                                    CancellationToken cancellationToken = default);

        // ---- Seal-management server -----------------------------------------------

        /// <summary>Lists the accounts of an organisation, a page at a time (<c>SGA_GetReserversInfo</c>, event 21).</summary>
        /// <param name="organCode">The organisation's code.</param>
        /// <param name="page">The page, from 1.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the accounts and their total.</returns>
        Task<SgaResult> GetReceiversInfoAsync(string organCode, int page = 1, CancellationToken cancellationToken = default);

        /// <summary>Asks for the encryption certificate of one receiver (<c>SGA_GetEncryptCert</c>, event 22).</summary>
        /// <param name="code">The organisation code, account name, e-mail address or mobile number.</param>
        /// <param name="type">What <paramref name="code"/> is, as the platform numbers it.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the certificate.</returns>
        Task<SgaResult> GetEncryptionCertificateAsync(string code, int type, CancellationToken cancellationToken = default);

        /// <summary>
        /// Asks for the encryption certificates of several receivers in one request
        /// (<c>SGA_GetEncryptCert_Init</c>, <c>_Update</c> and <c>_Finish</c>, event 35); the
        /// process's one list is built and sent in one step, so calls from several threads
        /// never mix their lists.
        /// </summary>
        /// <param name="receivers">The receivers, at least one.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: one certificate per receiver.</returns>
        Task<SgaResult> GetEncryptionCertificatesAsync(IEnumerable<CertificateReceiver> receivers,
                                                       CancellationToken cancellationToken = default);

        /// <summary>Asks for the default encryption certificate of a signing certificate (<c>SGA_GetDefaultEncryptCert</c>, event 36).</summary>
        /// <param name="serialNumber">The signing certificate's serial; null for the one of the certificate login.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the certificate of its owner.</returns>
        Task<SgaResult> GetDefaultEncryptionCertificateAsync(string? serialNumber = null,
                                                             CancellationToken cancellationToken = default);

        /// <summary>Has the server decrypt data with an organisation's private key (<c>SGA_PriKeyDecrypt</c>, event 39).</summary>
        /// <param name="orgCode">The organisation's code.</param>
        /// <param name="orgCodeType">What <paramref name="orgCode"/> is, as the platform numbers it.</param>
        /// <param name="data">The data, Base64.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the decrypted data.</returns>
        Task<SgaResult> PrivateKeyDecryptAsync(string orgCode, int orgCodeType, string data,
                                               CancellationToken cancellationToken = default);

        /// <summary>
        /// Records print-control information for a file (<c>SGA_UploadPrintCtrlInfo</c>,
        /// event 23, or 41 when the information binds a print count to a serial number).
        /// </summary>
        /// <param name="fileHash">The file's digest.</param>
        /// <param name="fileName">The file's name.</param>
        /// <param name="printInfo">JSON: print records, or an object with <c>"printCtrlFlag": 1</c>.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the <c>printId</c>.</returns>
        Task<SgaResult> UploadPrintControlInfoAsync(string fileHash, string fileName, string printInfo,
                                                    CancellationToken cancellationToken = default);

        /// <summary>Asks for the print count of a print id (<c>SGA_GetPrintCount</c>, event 24).</summary>
        /// <param name="printId">The print id.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the <c>printCount</c>.</returns>
        Task<SgaResult> GetPrintCountAsync(string printId, CancellationToken cancellationToken = default);

        /// <summary>Sets the print count of a print id (<c>SGA_UpdatePrintInfo</c>, event 25).</summary>
        /// <param name="printId">The print id.</param>
        /// <param name="printCount">The new count.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the <c>printCount</c>.</returns>
        Task<SgaResult> UpdatePrintCountAsync(string printId, int printCount, CancellationToken cancellationToken = default);

        /// <summary>Uploads a print-control log record (<c>SGA_UploadPrintCtrlLog</c>, event 40).</summary>
        /// <param name="logBody">The record, JSON text, sent as it is.</param>
        /// <param name="cancellationToken">Cancels the call.</param>
        /// <returns>The outcome: the <c>logId</c>.</returns>
        Task<SgaResult> UploadPrintControlLogAsync(string logBody, CancellationToken cancellationToken = default);
    }
}

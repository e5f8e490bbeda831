namespace Sga
{
    /// <summary>
    /// The event number an outcome arrives with: which operation it answers. A
    /// download or seal-image request made with a custom event number (10001 to
    /// 99999) arrives with that number, which has no name here.
    /// </summary>
    public enum SgaEvent
    {
        /// <summary>No request was made.</summary>
        None = 0,
        /// <summary>Discovery of the server addresses (<c>SGA_Init</c>).</summary>
        Init = 1,
        /// <summary>Login (<c>SGA_Login</c>).</summary>
        Login = 2,
        /// <summary>Logout (<c>SGA_Logout</c>).</summary>
        Logout = 3,
        /// <summary>Another user's information (<c>SGA_GetOtherUserInfo</c>).</summary>
        UserInfo = 4,
        /// <summary>The logged-in user's information (<c>SGA_GetSelfInfo</c>).</summary>
        SelfInfo = 5,
        /// <summary>Report of a local signature (<c>SGA_ReportSignResult</c>).</summary>
        ReportSignResult = 6,
        /// <summary>Seal list (<c>SGA_GetSealList</c>).</summary>
        SealList = 7,
        /// <summary>Document upload (<c>SGA_SendFile</c>).</summary>
        SendFile = 8,
        /// <summary>Conversion to PDF (<c>SGA_Conv2PDF</c>).</summary>
        ConvertToPdf = 9,
        /// <summary>Server-side signing of a document (<c>SGA_SignDocForSeal</c>).</summary>
        SignDocument = 10,
        /// <summary>Server-side signing of a digest (<c>SGA_SignHash</c>).</summary>
        SignHash = 11,
        /// <summary>Completed-signing notice (<c>SGA_SendSignOkEmail</c>).</summary>
        SendSignedEmail = 12,
        /// <summary>Check of a verification code (<c>SGA_ValidateCode</c>).</summary>
        ValidateCode = 13,
        /// <summary>New recipient of a document (<c>SGA_AddReceiver</c>).</summary>
        AddReceiver = 14,
        /// <summary>Compressed seal image (<c>SGA_CompressSeal</c>).</summary>
        CompressSeal = 15,
        /// <summary>New seal (<c>SGA_AddSeal</c>).</summary>
        AddSeal = 16,
        /// <summary>File download (<c>SGA_DownLoadFile</c>).</summary>
        DownloadFile = 17,
        /// <summary>Verification code for a mobile number (<c>SGA_Random</c>).</summary>
        VerificationCode = 18,
        /// <summary>Download address of a document (<c>SGA_GetDownLoadUrl</c>).</summary>
        DownloadUrl = 19,
        /// <summary>Document list (<c>SGA_GetDocListByType</c>).</summary>
        DocumentList = 20,
        /// <summary>Accounts of an organisation (<c>SGA_GetReserversInfo</c>).</summary>
        ReceiversInfo = 21,
        /// <summary>Encryption certificate of one receiver (<c>SGA_GetEncryptCert</c>).</summary>
        EncryptionCertificate = 22,
        /// <summary>Print-control records (<c>SGA_UploadPrintCtrlInfo</c>).</summary>
        PrintControlInfo = 23,
        /// <summary>Print count (<c>SGA_GetPrintCount</c>).</summary>
        PrintCount = 24,
        /// <summary>New print count (<c>SGA_UpdatePrintInfo</c>).</summary>
        UpdatePrintCount = 25,
        /// <summary>Organisations and persons by name (<c>SGA_SearchByname</c>).</summary>
        SearchByName = 26,
        /// <summary>New default seal (<c>SGA_ModifySeal</c>).</summary>
        SetDefaultSeal = 27,
        /// <summary>Deleted seal (<c>SGA_DeleteSeal</c>).</summary>
        DeleteSeal = 28,
        /// <summary>Seal made from a template (<c>SGA_TemplateSeal</c>).</summary>
        TemplateSeal = 29,
        /// <summary>Generic file upload (<c>SGA_UpLoadFile</c>).</summary>
        UploadFile = 30,
        /// <summary>Download address of a seal image (<c>SGA_GetSealUrl</c>).</summary>
        SealUrl = 31,
        /// <summary>Login on behalf of another application (<c>SGA_ThirdPartyLogin</c>).</summary>
        ThirdPartyLogin = 32,
        /// <summary>Session token for an authorization code (<c>SGA_GetTokenByCode</c>).</summary>
        TokenByCode = 33,
        /// <summary>Verification code sent to a mobile number (<c>SGA_SendMobileRandom</c>).</summary>
        SendMobileCode = 34,
        /// <summary>Encryption certificates of a list of receivers (<c>SGA_GetEncryptCert_Finish</c>).</summary>
        EncryptionCertificates = 35,
        /// <summary>Default encryption certificate (<c>SGA_GetDefaultEncryptCert</c>).</summary>
        DefaultEncryptionCertificate = 36,
        /// <summary>Temporary seal (<c>SGA_MakeTempSeal</c>).</summary>
        TemporarySeal = 37,
        /// <summary>Resource files of a PostScript conversion (<c>SGA_UploadPSConvDepFiles</c>).</summary>
        PostScriptResources = 38,
        /// <summary>Decryption with an organisation's key (<c>SGA_PriKeyDecrypt</c>).</summary>
        PrivateKeyDecrypt = 39,
        /// <summary>Print-control log record (<c>SGA_UploadPrintCtrlLog</c>).</summary>
        PrintControlLog = 40,
        /// <summary>Print count bound to a serial number (<c>SGA_UploadPrintCtrlInfo</c> with printCtrlFlag 1).</summary>
        PrintCountBySerial = 41,
    }
}

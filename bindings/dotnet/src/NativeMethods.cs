using System;
using System.Runtime.InteropServices;

namespace Sga
{
    /// <summary>
    /// One declaration per export of the native library. Texts go in as UTF-16
    /// (the library's SGA_WCHAR on Windows and on Linux alike); texts handed to
    /// callbacks come out as pointers, valid only during the call, so the
    /// callbacks copy them.
    /// </summary>
    /// <remarks>
    /// "sga" is sga.dll on Windows and libsga.so on Linux, where .NET finds it in the
    /// package's runtimes folder (and the net10.0 build falls back to the installed
    /// libsga.so.1); under mono, Sga.Client.dll.config maps it to libsga.so.1. The
    /// calling convention is __stdcall, which x86-64 ignores.
    /// </remarks>
    internal static class NativeMethods
    {
        internal const string Library = "sga";

#if NET
        static NativeMethods()
        {
            NativeLibraryResolver.Install();
        }
#endif

        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate void ResultCallback(int eventNumber, int errorCode, IntPtr text);

        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate void DownloadProgressCallback(double totalBytes, double receivedBytes,
                                                        double bytesPerSecond, int kind);

        private const CallingConvention Call = CallingConvention.StdCall;
        private const CharSet Text = CharSet.Unicode;

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SetCallback(ResultCallback? callback, ref int callbackId, int unregister, int window);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SetInitUrl(string? value, int type);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_Init(string? projectId, string? projectSecret);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_Login(string? userName, string? password, int loginType);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_Logout();

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetOtherUserInfo(string? email);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetSelfInfo();

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_ReportSignResult(string? timestamp, string? docName, string? docHash,
                                                        string? docContent, string? signInfo, string? certId,
                                                        string? sealId);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetSealList(int useLoginCertificate, int sealId, string? certSerial);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SendFile(string? docName, string? filePath, int docType, int isRealSign,
                                                string? docComment);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_Conv2PDF(int reserved, string? filePath, string? docType);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SignDocForSeal(int docId, int sealId, int signType, string? email,
                                                      string? signPwd, int posType, string? posPage,
                                                      double posX, double posY, string? key);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SignHash(string? hash, string? signPwd);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SendSignOkEmail(int docId);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_ValidateCode(string? email, string? mobile, string? code);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_AddReceiver(int docId, string? email, int type, int isSendMsg);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_CompressSeal(string? orginSeal, string? file, int color, int isUpload);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_AddSeal(string? url, string? file, string? name, int isDefault, int type,
                                               int width, int height);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_DownLoadFile(string? url, string? localFile);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_Random(string? mobile);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetDownLoadUrl(int docId, string? email);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetDocListByType(int type, int pageSize, int startIndex, string? docName,
                                                        int docId);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetReserversInfo(string? organCode, int curpage);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetEncryptCert(string? code, int type);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_UploadPrintCtrlInfo(string? fileHash, string? fileName, string? printInfo);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetPrintCount(string? printId);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_UpdatePrintInfo(string? printId, int printCount);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SearchByname(string? name);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_ModifySeal(int sesealId);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_DeleteSeal(int sesealId);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_TemplateSeal(string? email, string? templateName, int isSave);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_UpLoadFile(string? url, string? filePath, string? fieldName, string? extraParam);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetSealUrl(string? fileKey, int imgFlag);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_ThirdPartyLogin(string? appKey);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetTokenByCode(string? code);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SendMobileRandom(string? mobile, int noSend, int isRegist);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetEncryptCert_Init(out int handle);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetEncryptCert_Update(int handle, string? code, int type);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetEncryptCert_Finish(int handle);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_GetDefaultEncryptCert(string? sn);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_MakeTempSeal(string? url, string? file, string? name, int isDefault, int type,
                                                    int width, int height);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_UploadPSConvDepFiles(string? jsonText, string? baseDir);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_PriKeyDecrypt(string? orgCode, int orgCodeType, string? data);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_UploadPrintCtrlLog(string? logBody);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_IsLogin();

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_SetCallbackEventID(int eventNumber);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern void SGA_setDownCallBack(DownloadProgressCallback callback);

        [DllImport(Library, CallingConvention = Call, CharSet = Text, ExactSpelling = true)]
        internal static extern int SGA_StopDown(int stop);
    }
}

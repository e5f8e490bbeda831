using System.Threading.Tasks;

namespace Sga
{
    public sealed partial class SgaClient
    {
        /// <summary>Records the project credentials and asks for the server addresses (<c>SGA_Init</c>, event 1).</summary>
        /// <remarks>With the setting <c>ServerFlag</c> not 0 no request is made and the result carries it as its return code.</remarks>
        public Task<SgaResult> InitAsync(string projectId, string projectSecret) =>
            Request(() => NativeMethods.SGA_Init(projectId, projectSecret));

        /// <summary>
        /// Logs in (<c>SGA_Login</c>, event 2): loginType 1 certificate (user is the Base64
        /// DER certificate), 3 mobile number, any other an account name or e-mail.
        /// A wrong password is an answer: error code 0 with an answer errCode not 0.
        /// </summary>
        public Task<SgaResult> LoginAsync(string user, string password, int loginType) =>
            Request(() => NativeMethods.SGA_Login(user, password, loginType));

        /// <summary>Clears the login flag and has the server delete the session token (<c>SGA_Logout</c>, event 3).</summary>
        public Task<SgaResult> LogoutAsync() => Request(() => NativeMethods.SGA_Logout());

        /// <summary>Logs in on behalf of another application (<c>SGA_ThirdPartyLogin</c>, event 32).</summary>
        public Task<SgaResult> ThirdPartyLoginAsync(string appKey) =>
            Request(() => NativeMethods.SGA_ThirdPartyLogin(appKey));

        /// <summary>Exchanges an authorization code for a session token (<c>SGA_GetTokenByCode</c>, event 33).</summary>
        public Task<SgaResult> GetTokenByCodeAsync(string code) =>
            Request(() => NativeMethods.SGA_GetTokenByCode(code));

        /// <summary>Reads the logged-in user's account information (<c>SGA_GetSelfInfo</c>, event 5).</summary>
        public Task<SgaResult> GetSelfInfoAsync() => Request(() => NativeMethods.SGA_GetSelfInfo());

        /// <summary>Reads another user's information by e-mail address (<c>SGA_GetOtherUserInfo</c>, event 4).</summary>
        public Task<SgaResult> GetOtherUserInfoAsync(string email) =>
            Request(() => NativeMethods.SGA_GetOtherUserInfo(email));

        /// <summary>Asks for a verification code for a mobile number (<c>SGA_Random</c>, event 18).</summary>
        public Task<SgaResult> RandomAsync(string mobile) => Request(() => NativeMethods.SGA_Random(mobile));

        /// <summary>Asks the server to send a verification code to a mobile number (<c>SGA_SendMobileRandom</c>, event 34).</summary>
        public Task<SgaResult> SendMobileRandomAsync(string mobile, int noSend, int isRegist) =>
            Request(() => NativeMethods.SGA_SendMobileRandom(mobile, noSend, isRegist));

        /// <summary>Checks a verification code received by e-mail or text message (<c>SGA_ValidateCode</c>, event 13).</summary>
        public Task<SgaResult> ValidateCodeAsync(string email, string mobile, string code) =>
            Request(() => NativeMethods.SGA_ValidateCode(email, mobile, code));

        /// <summary>Searches organisations and persons by name (<c>SGA_SearchByname</c>, event 26).</summary>
        public Task<SgaResult> SearchByNameAsync(string name) => Request(() => NativeMethods.SGA_SearchByname(name));
    }
}

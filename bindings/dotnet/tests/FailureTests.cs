using System;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Threading.Tasks;
using Sga;
using Xunit;

namespace Sga.Tests
{
    [Collection("sim")]
    public class FailureTests
    {
        private readonly Simulator sim;
        private SgaClient Client => sim.Client;

        public FailureTests(Simulator sim) { this.sim = sim; }

        private static int ClosedPort()
        {
            var listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            int port = ((IPEndPoint)listener.LocalEndpoint).Port;
            listener.Stop();
            return port;
        }

        [Fact]
        public async Task RefusedConnection_IsResultWithTransportCode7()
        {
            string target = Path.Combine(sim.WorkDir, "refused.bin");
            SgaResult result = await Deadline.Within(
                Client.DownloadFileAsync("http://127.0.0.1:" + ClosedPort() + "/nothing", target));
            Assert.Equal(SgaEvent.DownloadFile, result.Event);
            Assert.Equal(7, result.TransportCode);
            Assert.Equal("不能连接到remote主机或者代理\n", result.Text);
            Assert.False(result.Succeeded);
            Assert.Equal(7, Assert.Throws<SgaException>(() => result.EnsureSuccess()).TransportCode);
        }

        [Fact]
        public async Task UntrustedCertificate_IsResultWithTransportCode60()
        {
            Assert.Null(Environment.GetEnvironmentVariable("SGA_CA_BUNDLE"));
            var tls = Simulator.Start("--tls-self-signed", out string url);
            try
            {
                Assert.StartsWith("https://", url);
                SgaResult result = await Deadline.Within(
                    Client.DownloadFileAsync(url + "/sim/status", Path.Combine(sim.WorkDir, "untrusted.bin")));
                Assert.Equal(60, result.TransportCode);
                Assert.Equal("网络连接失败:60\n", result.Text);
            }
            finally
            {
                Simulator.Stop(tls);
            }
        }

        public static TheoryData<string, Func<SgaClient, Simulator, Task<SgaResult>>, SgaReturnCode> NoRequestCases =>
            new TheoryData<string, Func<SgaClient, Simulator, Task<SgaResult>>, SgaReturnCode>
            {
                { "PostScript job without its JSON", (c, s) => c.UploadPostScriptFilesAsync("", s.WorkDir), SgaReturnCode.MissingArgument },
                { "PostScript job that is not JSON", (c, s) => c.UploadPostScriptFilesAsync("{not json", s.WorkDir), SgaReturnCode.BadJson },
                { "print log that is empty", (c, s) => c.UploadPrintControlLogAsync(""), SgaReturnCode.MissingArgument },
                { "upload of a missing file", (c, s) => c.SendFileAsync("x.pdf", "/nonexistent/x.pdf"), SgaReturnCode.FileUnreadable },
                { "upload of an empty file", (c, s) => c.SendFileAsync("e.pdf", s.WriteFile("empty.pdf", new byte[0])), SgaReturnCode.FileEmpty },
            };

        [Theory]
        [MemberData(nameof(NoRequestCases))]
        public async Task CallTheLibraryRefuses_CompletesWithItsReturnCode(string what, Func<SgaClient, Simulator, Task<SgaResult>> call,
                                                                          SgaReturnCode code)
        {
            SgaResult result = await Deadline.Within(call(Client, sim));
            Assert.True(code == result.ReturnCode, what);
            Assert.False(result.Requested);
            Assert.False(result.Succeeded);
            Assert.Equal(code, Assert.Throws<SgaException>(() => result.EnsureSuccess()).ReturnCode);
        }

        public static TheoryData<string, Action<SgaClient>> ArgumentCases => new TheoryData<string, Action<SgaClient>>
        {
            { "userName", c => c.LoginAsync(null!, "secret") },
            { "password", c => c.LoginAsync("alice", null) },
            { "projectSecret", c => c.InitAsync("demo-project", null!) },
            { "localPath", c => c.DownloadFileAsync("http://127.0.0.1/", null!) },
            { "signPassword", c => c.SignHashAsync("abc", null!) },
            { "receivers", c => c.GetEncryptionCertificatesAsync(new CertificateReceiver[0]) },
            { "eventNumber", c => c.DownloadFileAsync("http://127.0.0.1/", "x", 10000) },
            { "kind", c => c.SetInitUrl((InitUrlKind)7, "x") },
            { "value", c => c.SetInitUrl(InitUrlKind.DiscoveryUrl, null!) },
        };

        [Theory]
        [MemberData(nameof(ArgumentCases))]
        public void MissingOrWrongArgument_ThrowsBeforeAnythingIsSent(string parameter, Action<SgaClient> call)
        {
            var thrown = Assert.ThrowsAny<ArgumentException>(() => call(Client));
            Assert.Equal(parameter, thrown.ParamName);
        }

        [Fact]
        public async Task CertificateLoginWithoutPassword_IsAllowed()
        {
            await sim.EnsureLoggedInAsync();
            SgaResult result = await Deadline.Within(Client.LoginAsync("not a certificate", null, LoginKind.Certificate));
            Assert.True(result.Requested, result.ToString());
            await Deadline.Within(Client.LogoutAsync());
        }
    }
}

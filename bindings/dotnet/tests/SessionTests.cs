using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using System.Threading.Tasks;
using Sga;
using Xunit;

namespace Sga.Tests
{
    [Collection("sim")]
    public class SessionTests
    {
        private readonly Simulator sim;
        private SgaClient Client => sim.Client;

        public SessionTests(Simulator sim) { this.sim = sim; }

        private static byte[] SamplePdf(int padding)
        {
            var text = new StringBuilder("%PDF-1.4\n% sample for the .NET binding\n");
            text.Append('x', padding);
            text.Append("\n%%EOF\n");
            return Encoding.ASCII.GetBytes(text.ToString());
        }

        [Fact]
        public async Task WholeSession_InitLoginUploadSignDownloadLogout()
        {
            if (Client.IsLoggedIn) Expect.Succeeded(await Deadline.Within(Client.LogoutAsync()), SgaEvent.Logout);
            Client.SetInitUrl(InitUrlKind.DiscoveryUrl, sim.Url);
            Expect.Succeeded(await Deadline.Within(Client.InitAsync("demo-project", "demo-secret")), SgaEvent.Init);

            SgaResult login = Expect.Succeeded(await Deadline.Within(Client.LoginAsync("alice", "secret")), SgaEvent.Login);
            string token = login.TextMember("token")!;
            Assert.False(string.IsNullOrEmpty(token));
            Assert.True(Client.IsLoggedIn, "the login flag is set before the outcome arrives");
            Assert.DoesNotContain(token, login.ToString());

            SgaResult self = Expect.Succeeded(await Deadline.Within(Client.GetSelfInfoAsync()), SgaEvent.SelfInfo);
            var account = (IDictionary<string, object?>)self.Member("account")!;
            Assert.Equal("alice@example.com", account["email"]);

            byte[] upload = SamplePdf(300000);
            var sending = new ProgressLog();
            SgaResult sent = Expect.Succeeded(await Deadline.Within(
                Client.SendFileAsync("contract.pdf", sim.WriteFile("contract.pdf", upload), comment: "first draft",
                                     progress: sending)), SgaEvent.SendFile);
            int docId = (int)sent.IntegerMember("docId")!.Value;
            Assert.Equal(upload.Length, sent.IntegerMember("size"));
            Assert.NotEmpty(sending.Reports);

            SgaResult signed = Expect.Succeeded(await Deadline.Within(
                Client.SignDocumentAsync(docId, 0, 1, null, "sign-secret", 1, "1", 100, 200, null)), SgaEvent.SignDocument);
            Assert.Equal(docId, signed.IntegerMember("docId"));

            SgaResult where = Expect.Succeeded(await Deadline.Within(Client.GetDownloadUrlAsync(docId)), SgaEvent.DownloadUrl);
            string copyPath = Path.Combine(sim.WorkDir, "copy of contract.pdf");
            var progress = new ProgressLog();
            SgaResult downloaded = Expect.Succeeded(await Deadline.Within(
                Client.DownloadFileAsync(where.TextMember("url")!, copyPath, progress)), SgaEvent.DownloadFile);
            Assert.Equal(copyPath, downloaded.Message);
            byte[] copy = File.ReadAllBytes(copyPath);
            Assert.Equal(where.IntegerMember("size"), copy.Length);
            Assert.StartsWith("%PDF", Encoding.ASCII.GetString(copy, 0, 4));
            Assert.Equal((double)copy.Length, progress.Reports.Max(r => r.ReceivedBytes));

            Expect.Succeeded(await Deadline.Within(Client.LogoutAsync()), SgaEvent.Logout);
            Assert.False(Client.IsLoggedIn);
        }

        [Fact]
        public async Task WrongPassword_IsAnAnswerWithThePlatformsCode()
        {
            Client.SetInitUrl(InitUrlKind.DiscoveryUrl, sim.Url);
            Expect.Succeeded(await Deadline.Within(Client.InitAsync("demo-project", "demo-secret")), SgaEvent.Init);
            SgaResult result = await Deadline.Within(Client.LoginAsync("alice", "not the password"));
            Assert.Equal(SgaEvent.Login, result.Event);
            Assert.Equal(0, result.TransportCode);
            Assert.Equal(1006, result.PlatformCode);
            Assert.False(result.Succeeded);
            var thrown = Assert.Throws<SgaException>(() => result.EnsureSuccess());
            Assert.Same(result, thrown.Result);
            Assert.Equal(1006, thrown.PlatformCode);
        }

        [Fact]
        public async Task CustomEventNumber_ReachesOnlyItsOwnDownload()
        {
            string url = await sim.StoredDocumentUrl("event.pdf", 100, (byte)'e');
            string target = Path.Combine(sim.WorkDir, "event-copy.pdf");
            SgaResult custom = await Deadline.Within(Client.DownloadFileAsync(url, target, 12345));
            Assert.Equal(12345, custom.EventNumber);
            Assert.Equal(0, custom.TransportCode);
            Assert.Equal(target, custom.Text);
            SgaResult plain = Expect.Succeeded(await Deadline.Within(Client.DownloadFileAsync(url, target)), SgaEvent.DownloadFile);
            Assert.Equal(target, plain.Message);
        }

        [Fact]
        public async Task CertificateList_IsBuiltAndSentInOneCall()
        {
            await sim.EnsureLoggedInAsync();
            SgaResult certs = Expect.Succeeded(await Deadline.Within(Client.GetEncryptionCertificatesAsync(new[]
            {
                new CertificateReceiver("ORG001", 1), new CertificateReceiver("bob@example.com", 3),
            })), SgaEvent.EncryptionCertificates);
            Assert.Equal(2, ((List<object?>)certs.Member("certs")!).Count);
        }
    }
}

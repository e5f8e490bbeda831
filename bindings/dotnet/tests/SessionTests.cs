using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using System.Threading.Tasks;
using NUnit.Framework;
using Sga;

namespace Sga.Tests
{
    /// <summary>Collects progress reports as they arrive, on whichever thread.</summary>
    public sealed class ProgressLog : IProgress<TransferProgress>
    {
        private readonly List<TransferProgress> reports = new List<TransferProgress>();
        private readonly TaskCompletionSource<bool> first =
            new TaskCompletionSource<bool>(TaskCreationOptions.RunContinuationsAsynchronously);

        public Task FirstReport => first.Task;

        public void Report(TransferProgress value)
        {
            lock (reports) reports.Add(value);
            first.TrySetResult(true);
        }

        public TransferProgress[] Reports
        {
            get { lock (reports) return reports.ToArray(); }
        }
    }

    [TestFixture]
    public class SessionTests
    {
        private static readonly SgaClient Client = SgaClient.Shared;

        private static byte[] SamplePdf(int padding)
        {
            var text = new StringBuilder("%PDF-1.4\n% sample for the .NET binding\n");
            text.Append('x', padding);
            text.Append("\n%%EOF\n");
            return Encoding.ASCII.GetBytes(text.ToString());
        }

        [Test]
        public async Task WholeSession_InitLoginAccountUploadConvertDownloadLogout()
        {
            if (Client.IsLoggedIn) Expect.Succeeded(await Deadline.Within(Client.LogoutAsync()), 3);
            Assert.AreEqual(0, Client.SetInitUrl(Simulator.Url, 3));
            Expect.Succeeded(await Deadline.Within(Client.InitAsync("demo-project", "demo-secret")), 1);

            SgaResult login = Expect.Succeeded(await Deadline.Within(Client.LoginAsync("alice", "secret", 0)), 2);
            Assert.IsNotEmpty((string)login.Member("token"));
            Assert.IsTrue(Client.IsLoggedIn, "the login flag is set before the outcome arrives");

            SgaResult self = Expect.Succeeded(await Deadline.Within(Client.GetSelfInfoAsync()), 5);
            var account = (IDictionary<string, object>)self.Member("account");
            Assert.AreEqual("alice@example.com", account["email"]);

            byte[] upload = SamplePdf(200000);
            string source = Simulator.WriteFile("contract.pdf", upload);
            SgaResult sent = Expect.Succeeded(
                await Deadline.Within(Client.SendFileAsync("contract.pdf", source, 1, 0, "first draft")), 8);
            long docId = sent.IntegerMember("docId").Value;
            Assert.AreEqual(upload.Length, sent.IntegerMember("size"));

            SgaResult converted = Expect.Succeeded(await Deadline.Within(Client.ConvertToPdfAsync(source, "pdf")), 9);
            string convertedPath = Path.Combine(Simulator.WorkDir, "converted.pdf");
            Expect.Succeeded(await Deadline.Within(
                Client.DownLoadFileAsync((string)converted.Member("url"), convertedPath)), 17);
            StringAssert.StartsWith("%PDF", File.ReadAllText(convertedPath));

            SgaResult where = Expect.Succeeded(await Deadline.Within(Client.GetDownLoadUrlAsync((int)docId, "")), 19);
            string copyPath = Path.Combine(Simulator.WorkDir, "copy of contract.pdf");
            var progress = new ProgressLog();
            SgaResult downloaded = Expect.Succeeded(await Deadline.Within(
                Client.DownLoadFileAsync((string)where.Member("url"), copyPath, progress)), 17);
            Assert.AreEqual(copyPath, downloaded.Message, "the download result names the local file");
            CollectionAssert.AreEqual(upload, File.ReadAllBytes(copyPath));
            TransferProgress[] reports = progress.Reports;
            Assert.IsNotEmpty(reports, "progress was reported");
            Assert.AreEqual((double)upload.Length, reports.Max(r => r.ReceivedBytes));

            Expect.Succeeded(await Deadline.Within(Client.LogoutAsync()), 3);
            Assert.IsFalse(Client.IsLoggedIn);
        }

        [Test]
        public async Task WrongPassword_IsAnAnswerWithItsErrCode()
        {
            Assert.AreEqual(0, Client.SetInitUrl(Simulator.Url, 3));
            Expect.Succeeded(await Deadline.Within(Client.InitAsync("demo-project", "demo-secret")), 1);
            SgaResult result = await Deadline.Within(Client.LoginAsync("alice", "not the password", 0));
            Assert.AreEqual(2, result.EventNumber);
            Assert.AreEqual(0, result.ErrorCode);
            Assert.AreEqual(1006, result.AnswerErrorCode, result.ToString());
            Assert.IsFalse(result.Succeeded);
        }

        [Test]
        public async Task CustomEventNumber_ReachesTheDownloadsTask()
        {
            await Simulator.EnsureLoggedInAsync();
            string source = Simulator.WriteFile("event.pdf", SamplePdf(100));
            SgaResult sent = Expect.Succeeded(await Deadline.Within(Client.SendFileAsync("event.pdf", source, 1, 0, "")), 8);
            SgaResult where = Expect.Succeeded(
                await Deadline.Within(Client.GetDownLoadUrlAsync((int)sent.IntegerMember("docId").Value, "")), 19);
            string target = Path.Combine(Simulator.WorkDir, "event-copy.pdf");
            Assert.AreEqual(0, Client.SetCallbackEventId(12345));
            SgaResult result = await Deadline.Within(Client.DownLoadFileAsync((string)where.Member("url"), target));
            Assert.AreEqual(12345, result.EventNumber);
            Assert.AreEqual(0, result.ErrorCode);
            Assert.AreEqual(target, result.Text, "a custom event number delivers the plain file name");
        }
    }
}

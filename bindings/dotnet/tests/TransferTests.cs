using System;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;
using Sga;

namespace Sga.Tests
{
    [TestFixture]
    public class TransferTests
    {
        private static readonly SgaClient Client = SgaClient.Shared;

        private static async Task<string> StoredDocumentUrl(int size)
        {
            await Simulator.EnsureLoggedInAsync();
            string source = Simulator.WriteFile("slow.pdf", Enumerable.Repeat((byte)'s', size).ToArray());
            SgaResult sent = Expect.Succeeded(await Deadline.Within(Client.SendFileAsync("slow.pdf", source, 1, 0, "")), 8);
            SgaResult where = Expect.Succeeded(
                await Deadline.Within(Client.GetDownLoadUrlAsync((int)sent.IntegerMember("docId").Value, "")), 19);
            return (string)where.Member("url");
        }

        [Test]
        public async Task DownloadCancelledThroughItsToken_EndsWithCode42()
        {
            string url = await StoredDocumentUrl(100000);
            Simulator.SetFault("{\"path\":\"/files/*\",\"fault\":\"drip:4000\"}");
            try
            {
                var progress = new ProgressLog();
                using (var cancel = new CancellationTokenSource())
                {
                    string target = Path.Combine(Simulator.WorkDir, "cancelled.pdf");
                    Task<SgaResult> download = Client.DownLoadFileAsync(url, target, progress, cancel.Token);
                    await Deadline.Within(progress.FirstReport);
                    cancel.Cancel();
                    SgaResult result = await Deadline.Within(download);
                    Assert.AreEqual(17, result.EventNumber);
                    Assert.AreEqual(42, result.ErrorCode, result.ToString());
                    StringAssert.Contains(url, result.Text);
                }
            }
            finally
            {
                Simulator.SetFault("{\"clear\":true}");
            }
            // The stop was for that transfer alone: the next one runs normally.
            string again = Path.Combine(Simulator.WorkDir, "after-cancel.pdf");
            Expect.Succeeded(await Deadline.Within(Client.DownLoadFileAsync(url, again)), 17);
            Assert.AreEqual(100000, new FileInfo(again).Length);
        }

        [Test]
        public async Task TokenAlreadyCancelled_MakesNoRequest()
        {
            using (var cancel = new CancellationTokenSource())
            {
                cancel.Cancel();
                Task<SgaResult> download = Client.DownLoadFileAsync(Simulator.Url + "/sim/status",
                    Path.Combine(Simulator.WorkDir, "never.bin"), null, cancel.Token);
                Assert.IsTrue(download.IsCanceled);
            }
            Assert.IsFalse(File.Exists(Path.Combine(Simulator.WorkDir, "never.bin")));
            await Task.FromResult(0);
        }

        [Test]
        public async Task CancellingAfterTheOutcome_LeavesNoStopForTheNextTransfer()
        {
            string url = await StoredDocumentUrl(1000);
            using (var cancel = new CancellationTokenSource())
            {
                Expect.Succeeded(await Deadline.Within(
                    Client.DownLoadFileAsync(url, Path.Combine(Simulator.WorkDir, "first.pdf"), null, cancel.Token)), 17);
                cancel.Cancel();
            }
            Expect.Succeeded(await Deadline.Within(
                Client.DownLoadFileAsync(url, Path.Combine(Simulator.WorkDir, "second.pdf"))), 17);
        }
    }
}

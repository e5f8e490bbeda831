using System;
using System.Diagnostics;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Threading.Tasks;
using NUnit.Framework;
using Sga;

namespace Sga.Tests
{
    [TestFixture]
    public class FailureTests
    {
        private static readonly SgaClient Client = SgaClient.Shared;

        private static int ClosedPort()
        {
            var listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            int port = ((IPEndPoint)listener.LocalEndpoint).Port;
            listener.Stop();
            return port;
        }

        [Test]
        public async Task RefusedConnection_IsResultWithCode7()
        {
            string target = Path.Combine(Simulator.WorkDir, "refused.bin");
            SgaResult result = await Deadline.Within(
                Client.DownLoadFileAsync("http://127.0.0.1:" + ClosedPort() + "/nothing", target));
            Assert.AreEqual(17, result.EventNumber);
            Assert.AreEqual(7, result.ErrorCode, result.ToString());
            Assert.AreEqual("不能连接到remote主机或者代理\n", result.Text);
            Assert.IsFalse(result.Succeeded);
        }

        [Test]
        public async Task UntrustedCertificate_IsResultWithCode60()
        {
            Assert.IsNull(Environment.GetEnvironmentVariable("SGA_CA_BUNDLE"), "the test needs the system's trust");
            string url;
            Process tls = Simulator.Start("--tls-self-signed", out url);
            try
            {
                StringAssert.StartsWith("https://", url);
                string target = Path.Combine(Simulator.WorkDir, "untrusted.bin");
                SgaResult result = await Deadline.Within(Client.DownLoadFileAsync(url + "/sim/status", target));
                Assert.AreEqual(17, result.EventNumber);
                Assert.AreEqual(60, result.ErrorCode, result.ToString());
                Assert.AreEqual("网络连接失败:60\n", result.Text);
            }
            finally
            {
                Simulator.Stop(tls);
            }
        }

        private static TestCaseData NoRequest(string what, Func<Task<SgaResult>> call, int code)
        {
            return new TestCaseData(call, code).SetName("NoRequest: " + what + " returns " + code);
        }

        public static readonly TestCaseData[] NoRequestCases =
        {
            NoRequest("PostScript job without its JSON", () => Client.UploadPSConvDepFilesAsync("", "/tmp"), 5100),
            NoRequest("PostScript job that is not JSON", () => Client.UploadPSConvDepFilesAsync("{not json", "/tmp"), 2308),
            NoRequest("print log without a body", () => Client.UploadPrintCtrlLogAsync(null), 5100),
            NoRequest("decryption without data", () => Client.PriKeyDecryptAsync("ORG001", 1, ""), 5100),
            NoRequest("upload of a missing file", () => Client.SendFileAsync("x.pdf", "/nonexistent/x.pdf", 1, 0, ""), 2),
            NoRequest("upload of an empty file", () => Client.SendFileAsync("e.pdf", Simulator.WriteFile("empty.pdf", new byte[0]), 1, 0, ""), 1),
            NoRequest("certificate list never opened", () => Client.FinishEncryptCertListAsync(777), 2300),
        };

        [TestCaseSource("NoRequestCases")]
        public void ExportThatMakesNoRequest_CompletesAtOnceWithItsCode(Func<Task<SgaResult>> call, int code)
        {
            Task<SgaResult> task = call();
            Assert.IsTrue(task.IsCompleted, "completed before the call returned");
            Assert.AreEqual(code, task.Result.ReturnCode);
            Assert.IsFalse(task.Result.Requested);
            Assert.IsFalse(task.Result.Succeeded);
        }

        [Test]
        public void SynchronousExports_KeepTheirResults()
        {
            Assert.AreEqual(2300, Client.SetInitUrl("x", 7));
            Assert.AreEqual(256, Client.StopTransfers(256), "the low eight bits are 0: nothing is stopped");
            Assert.AreEqual(0, Client.SetCallbackEventId(100000));
            int handle = Client.OpenEncryptCertList();
            Assert.AreEqual(5100, Client.AddToEncryptCertList(handle, "", 1));
            Assert.AreEqual(2300, Client.AddToEncryptCertList(handle + 1, "ORG001", 1));
            Assert.AreEqual(2300, Client.FinishEncryptCertListAsync(handle).Result.ReturnCode, "an empty list");
        }
    }
}

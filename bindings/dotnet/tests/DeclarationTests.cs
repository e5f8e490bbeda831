using System;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using NUnit.Framework;
using Sga;

namespace Sga.Tests
{
    [TestFixture]
    public class DeclarationTests
    {
        [Test]
        public void NativeLayer_DeclaresEveryExportOnceAsStdCallUnicode()
        {
            string list = Environment.GetEnvironmentVariable("SGA_EXPORTS_LIST");
            Assert.IsTrue(File.Exists(list), "SGA_EXPORTS_LIST names the list of exports");
            var exports = File.ReadAllLines(list).Select(l => l.Trim()).Where(l => l.Length > 0).OrderBy(n => n, StringComparer.Ordinal).ToList();
            Assert.AreEqual(48, exports.Count);

            var methods = typeof(NativeMethods).GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                .Select(m => new { Method = m, Import = m.GetCustomAttribute<DllImportAttribute>() })
                .Where(m => m.Import != null).ToList();
            CollectionAssert.AreEqual(exports, methods.Select(m => m.Import.EntryPoint ?? m.Method.Name).OrderBy(n => n, StringComparer.Ordinal).ToList());
            foreach (var m in methods)
            {
                Assert.AreEqual(CallingConvention.StdCall, m.Import.CallingConvention, m.Method.Name);
                Assert.AreEqual(CharSet.Unicode, m.Import.CharSet, m.Method.Name);
                Assert.AreEqual("sga", m.Import.Value, m.Method.Name);
            }
        }

        [Test]
        public void Callbacks_AreStdCall()
        {
            foreach (var type in new[] { typeof(NativeMethods.ResultCallback), typeof(NativeMethods.DownloadProgressCallback) })
                Assert.AreEqual(CallingConvention.StdCall,
                                type.GetCustomAttribute<UnmanagedFunctionPointerAttribute>().CallingConvention, type.Name);
        }
    }

    [TestFixture]
    public class ResultTests
    {
        [TestCase("{\"errCode\":0,\"msg\":\"ok\"}", 0L, "ok", TestName = "Answer: errCode 0")]
        [TestCase("{\"errCode\":1006,\"msg\":\"wrong password\",\"token\":\"\"}", 1006L, "wrong password", TestName = "Answer: a refusal's errCode")]
        [TestCase("{\"errCode\":\"17\",\"msg\":\"text code\"}", 17L, "text code", TestName = "Answer: errCode written as text")]
        [TestCase("{\"data\":{\"errCode\":5},\"msg\":\"nested only\"}", null, "nested only", TestName = "Answer: a nested errCode is not the answer's")]
        [TestCase("{\"msg\":\"\\u4e2d\\\"\\n\",\"list\":[1,2.5,true,null,{}]}", null, "中\"\n", TestName = "Answer: escapes and every kind of value")]
        [TestCase("<html>error page</html>", null, null, TestName = "Answer: an HTML page is not JSON")]
        [TestCase("{\"errCode\":0", null, null, TestName = "Answer: a cut object is not JSON")]
        [TestCase("[1,2]", null, null, TestName = "Answer: an array has no members")]
        [TestCase("", null, null, TestName = "Answer: empty text")]
        public void Answer_ErrCodeAndMessage(string text, long? errCode, string msg)
        {
            var result = new SgaResult(0, 4, 0, text);
            Assert.AreEqual(errCode, result.AnswerErrorCode);
            Assert.AreEqual(msg, result.Message);
            Assert.AreEqual(errCode.GetValueOrDefault() == 0, result.Succeeded);
        }

        [TestCase(0, 7, false, TestName = "Succeeded: not with a transport error")]
        [TestCase(5100, 0, false, TestName = "Succeeded: not without a request")]
        [TestCase(0, 0, true, TestName = "Succeeded: an answer with errCode 0")]
        public void Succeeded_NeedsARequestAndAnAnswer(int returnCode, int errorCode, bool succeeded)
        {
            Assert.AreEqual(succeeded, new SgaResult(returnCode, 1, errorCode, "{\"errCode\":0}").Succeeded);
        }
    }
}

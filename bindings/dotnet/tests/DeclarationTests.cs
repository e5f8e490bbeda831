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
        [TestCase("{\"errCode\":0,\"msg\":\"ok\"}", 0L, "ok")]
        [TestCase("{\"errCode\":1006,\"msg\":\"wrong password\",\"token\":\"\"}", 1006L, "wrong password")]
        [TestCase("{\"errCode\":\"17\",\"msg\":\"text code\"}", 17L, "text code")]
        [TestCase("{\"data\":{\"errCode\":5},\"msg\":\"nested only\"}", null, "nested only")]
        [TestCase("{\"msg\":\"\\u4e2d\\\"\\n\",\"list\":[1,2.5,true,null,{}]}", null, "中\"\n")]
        [TestCase("<html>error page</html>", null, null)]
        [TestCase("{\"errCode\":0", null, null)]
        [TestCase("[1,2]", null, null)]
        [TestCase("", null, null)]
        public void Answer_ErrCodeAndMessage(string text, long? errCode, string msg)
        {
            var result = new SgaResult(0, 4, 0, text);
            Assert.AreEqual(errCode, result.AnswerErrorCode);
            Assert.AreEqual(msg, result.Message);
            Assert.AreEqual(errCode.GetValueOrDefault() == 0, result.Succeeded);
        }

        [TestCase(0, 7, false)]
        [TestCase(5100, 0, false)]
        [TestCase(0, 0, true)]
        public void Succeeded_NeedsARequestAndAnAnswer(int returnCode, int errorCode, bool succeeded)
        {
            Assert.AreEqual(succeeded, new SgaResult(returnCode, 1, errorCode, "{\"errCode\":0}").Succeeded);
        }
    }
}

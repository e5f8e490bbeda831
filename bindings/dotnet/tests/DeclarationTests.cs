using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Runtime.Versioning;
using System.Xml.Linq;
using Sga;
using Xunit;

namespace Sga.Tests
{
    public class DeclarationTests
    {
        [Fact]
        public void NativeLayer_DeclaresEveryExportOnceAsStdCallUnicode()
        {
            string? list = Environment.GetEnvironmentVariable("SGA_EXPORTS_LIST");
            Assert.True(File.Exists(list), "SGA_EXPORTS_LIST names the list of exports");
            var exports = File.ReadAllLines(list!).Select(l => l.Trim()).Where(l => l.Length > 0)
                              .OrderBy(n => n, StringComparer.Ordinal).ToList();
            Assert.Equal(48, exports.Count);
            var imports = typeof(NativeMethods).GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                .Select(m => new { Method = m, Import = m.GetCustomAttribute<DllImportAttribute>() })
                .Where(m => m.Import != null).ToList();
            Assert.Equal(exports, imports.Select(m => m.Import!.EntryPoint ?? m.Method.Name)
                                         .OrderBy(n => n, StringComparer.Ordinal).ToList());
            Assert.All(imports, m =>
            {
                Assert.Equal(CallingConvention.StdCall, m.Import!.CallingConvention);
                Assert.Equal(CharSet.Unicode, m.Import.CharSet);
                Assert.Equal("sga", m.Import.Value);
            });
            foreach (Type callback in new[] { typeof(NativeMethods.ResultCallback), typeof(NativeMethods.DownloadProgressCallback) })
                Assert.Equal(CallingConvention.StdCall,
                             callback.GetCustomAttribute<UnmanagedFunctionPointerAttribute>()!.CallingConvention);
        }

        [Fact]
        public void Assembly_IsStrongNamedWithItsFrameworkAndTheLibrarysVersion()
        {
            Assembly binding = typeof(SgaClient).Assembly;
            AssemblyName name = binding.GetName();
            Assert.Equal("7f6ee218631b0850", string.Concat(name.GetPublicKeyToken()!.Select(b => b.ToString("x2"))));
            string framework = binding.GetCustomAttribute<TargetFrameworkAttribute>()!.FrameworkName;
            Assert.True(framework == ".NETStandard,Version=v2.0" || framework.StartsWith(".NETCoreApp,Version=v"), framework);
            string? version = Environment.GetEnvironmentVariable("SGA_VERSION");
            Assert.False(string.IsNullOrEmpty(version), "SGA_VERSION names the library's version");
            Assert.Equal(version + ".0", name.Version!.ToString());
        }

        private static string DocName(MemberInfo member)
        {
            string type = member.DeclaringType!.FullName!;
            if (member is PropertyInfo) return "P:" + type + "." + member.Name;
            var method = (MethodInfo)member;
            var parameters = method.GetParameters();
            if (parameters.Length == 0) return "M:" + type + "." + method.Name;
            return "M:" + type + "." + method.Name + "(" + string.Join(",", parameters.Select(p => TypeName(p.ParameterType))) + ")";
        }

        private static string TypeName(Type t)
        {
            if (!t.IsGenericType) return t.FullName!;
            string outer = t.GetGenericTypeDefinition().FullName!;
            return outer.Substring(0, outer.IndexOf('`')) + "{" + string.Join(",", t.GetGenericArguments().Select(TypeName)) + "}";
        }

        [Fact]
        public void EveryOperation_DocumentsEachParameterAndWhatItReturns()
        {
            string xml = Path.ChangeExtension(typeof(SgaClient).Assembly.Location, ".xml");
            Assert.True(File.Exists(xml), "the XML documentation lies beside the assembly");
            var docs = XDocument.Load(xml).Descendants("member").ToDictionary(m => (string)m.Attribute("name")!, m => m);
            var missing = new List<string>();
            foreach (MemberInfo member in typeof(ISgaClient).GetMembers())
            {
                if (member is MethodInfo m && m.IsSpecialName) continue;
                string id = DocName(member);
                if (!docs.TryGetValue(id, out XElement? doc)) { missing.Add(id); continue; }
                if (doc.Element("summary") == null) missing.Add(id + " summary");
                if (member is MethodInfo method)
                {
                    foreach (ParameterInfo p in method.GetParameters())
                        if (!doc.Elements("param").Any(e => (string)e.Attribute("name")! == p.Name)) missing.Add(id + " param " + p.Name);
                    if (method.ReturnType != typeof(void) && doc.Element("returns") == null) missing.Add(id + " returns");
                }
            }
            Assert.Empty(missing);
        }
    }
}

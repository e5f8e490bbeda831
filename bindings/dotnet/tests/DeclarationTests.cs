using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Runtime.Versioning;
using System.Text.RegularExpressions;
using System.Xml.Linq;
using Sga;
using Xunit;

namespace Sga.Tests
{
    public class DeclarationTests
    {
        private static string Named(string variable)
        {
            string? path = Environment.GetEnvironmentVariable(variable);
            Assert.True(File.Exists(path), variable + " names a file");
            return path!;
        }

        // include/sga_exports.txt: NAME STDCALL_BYTES EVENTS, one export a line.
        private static Dictionary<string, int> ExportList()
        {
            return File.ReadAllLines(Named("SGA_EXPORTS_LIST"))
                       .Where(l => l.Trim().Length > 0 && !l.StartsWith("#"))
                       .Select(l => l.Split(new[] { ' ', '\t' }, StringSplitOptions.RemoveEmptyEntries))
                       .ToDictionary(f => f[0], f => int.Parse(f[1]));
        }

        // What an argument takes on the stack of 32-bit Windows: a double 8 bytes,
        // an int, a pointer, a string or a delegate 4.
        private static int StackBytes(MethodInfo method) =>
            method.GetParameters().Sum(p => p.ParameterType == typeof(double) ? 8 : 4);

        [Fact]
        public void NativeLayer_DeclaresEveryExportOfTheListOnceWithItsArgumentSize()
        {
            Dictionary<string, int> exports = ExportList();
            Assert.Equal(48, exports.Count);
            var imports = typeof(NativeMethods).GetMethods(BindingFlags.Static | BindingFlags.NonPublic)
                .Select(m => new { Method = m, Import = m.GetCustomAttribute<DllImportAttribute>() })
                .Where(m => m.Import != null).ToList();
            Assert.Equal(exports.Keys.OrderBy(n => n, StringComparer.Ordinal),
                         imports.Select(m => m.Import!.EntryPoint ?? m.Method.Name).OrderBy(n => n, StringComparer.Ordinal));
            Assert.All(imports, m =>
            {
                Assert.Equal(CallingConvention.StdCall, m.Import!.CallingConvention);
                Assert.Equal(CharSet.Unicode, m.Import.CharSet);
                Assert.Equal("sga", m.Import.Value);
                Assert.True(exports[m.Method.Name] == StackBytes(m.Method),
                            m.Method.Name + ": " + StackBytes(m.Method) + " bytes of arguments, the list says " + exports[m.Method.Name]);
            });
            foreach (Type callback in new[] { typeof(NativeMethods.ResultCallback), typeof(NativeMethods.DownloadProgressCallback) })
                Assert.Equal(CallingConvention.StdCall,
                             callback.GetCustomAttribute<UnmanagedFunctionPointerAttribute>()!.CallingConvention);
        }

        [Fact]
        public void Events_AreTheNumbersOfTheHeaderAndNameTheirExports()
        {
            string header = File.ReadAllText(Named("SGA_HEADER"));
            var defines = Regex.Matches(header, @"#define SGA_EVENT_(\w+) (\d+)[ \t]*(?:/\* (SGA_\w+))?")
                               .Cast<Match>().ToDictionary(m => m.Groups[1].Value, m => m);
            Assert.Equal(SgaClient.CustomEventFirst, int.Parse(defines["CUSTOM_FIRST"].Groups[2].Value));
            Assert.Equal(SgaClient.CustomEventLast, int.Parse(defines["CUSTOM_LAST"].Groups[2].Value));
            var named = defines.Values.Where(m => m.Groups[3].Success).ToList();
            Assert.Equal(41, named.Count);
            var docs = Documentation();
            foreach (Match define in named)
            {
                var value = (SgaEvent)int.Parse(define.Groups[2].Value);
                Assert.True(Enum.IsDefined(typeof(SgaEvent), value), "no SgaEvent for SGA_EVENT_" + define.Groups[1].Value);
                string summary = docs["F:Sga.SgaEvent." + value].Element("summary")!.ToString();
                Assert.True(summary.Contains("<c>" + define.Groups[3].Value + "</c>"),
                            "SgaEvent." + value + " does not name " + define.Groups[3].Value);
            }
            Assert.Equal(named.Count + 1, Enum.GetValues(typeof(SgaEvent)).Length);
        }

        private static Dictionary<string, XElement> Documentation()
        {
            string xml = Path.ChangeExtension(typeof(SgaClient).Assembly.Location, ".xml");
            Assert.True(File.Exists(xml), "the XML documentation lies beside the assembly");
            return XDocument.Load(xml).Descendants("member").ToDictionary(m => (string)m.Attribute("name")!, m => m);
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
            var docs = Documentation();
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

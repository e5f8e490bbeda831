#if NET
using System;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Sga
{
    /// <summary>
    /// Finds the native library on current .NET: first where the runtime looks for
    /// "sga" (the package's runtimes folder, the application's folder, the system's
    /// search path: sga.dll on Windows, libsga.so on Linux), then the installed
    /// library by its soname, which is all a system without the development files has.
    /// </summary>
    internal static class NativeLibraryResolver
    {
        // Called by NativeMethods' type initialiser, before its first call.
        internal static void Install()
        {
            NativeLibrary.SetDllImportResolver(typeof(NativeLibraryResolver).Assembly, Resolve);
        }

        private static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (name != NativeMethods.Library) return IntPtr.Zero;
            if (NativeLibrary.TryLoad(name, assembly, searchPath, out IntPtr handle)) return handle;
            if (OperatingSystem.IsLinux() && NativeLibrary.TryLoad("libsga.so.1", assembly, searchPath, out handle))
                return handle;
            return IntPtr.Zero;
        }
    }
}
#endif

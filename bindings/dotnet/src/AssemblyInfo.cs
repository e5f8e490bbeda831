using System.Reflection;

[assembly: AssemblyTitle("Sga.Client")]
[assembly: AssemblyDescription("Task-based .NET binding of the libsga client library")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: AssemblyFileVersion("1.0.0.0")]
[assembly: AssemblyInformationalVersion("1.0.0")]
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("Sga.Client.Tests")]

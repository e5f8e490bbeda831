using System;
using System.Threading.Tasks;

namespace Sga
{
    /// <summary>
    /// The library's one manager, as Task-based calls. Every call that makes a
    /// request returns a task that completes with that request's own outcome, also
    /// with many requests of one operation in flight from many threads; awaiting
    /// code continues on the thread pool, never on the library's thread.
    /// </summary>
    /// <remarks>
    /// <para>There is one instance, <see cref="Shared"/>, because the library keeps one
    /// manager per process; it needs no disposing and lives as long as the process.</para>
    /// <para>A call whose export makes no request (a missing argument, 5100; an unknown
    /// kind, 2300; a JSON argument that does not parse, 2308; an empty or unreadable
    /// file, 1 or 2; <c>ServerFlag</c> set for <see cref="InitAsync"/>) returns a task
    /// that is already complete, with that code as <see cref="SgaResult.ReturnCode"/>.</para>
    /// <para>The binding owns the library's callback registration (<c>SGA_SetCallback</c>)
    /// and progress callback (<c>SGA_setDownCallBack</c>); an application using it does
    /// not call those exports itself.</para>
    /// </remarks>
    public sealed partial class SgaClient
    {
        private SgaClient() { }

        /// <summary>The one client of the process.</summary>
        public static SgaClient Shared { get; } = new SgaClient();

        /// <summary>The login flag (<c>SGA_IsLogin</c>): true after a successful login until logout.</summary>
        public bool IsLoggedIn => NativeMethods.SGA_IsLogin() != 0;

        /// <summary>
        /// Sets a setting for this process (<c>SGA_SetInitUrl</c>): type 1 sredirect_uri,
        /// 2 notify_uri, 3 InitUrl (the discovery server), 4 host:port of the open-API
        /// server, 5 LoginUrl, 6 host:port of the seal-management server.
        /// </summary>
        /// <returns>0; 2300 for another type.</returns>
        public int SetInitUrl(string url, int type) => NativeMethods.SGA_SetInitUrl(url, type);

        /// <summary>
        /// Sets the custom event number (<c>SGA_SetCallbackEventID</c>, 10001 to 99999,
        /// otherwise cleared) that the next download or seal-image request of the process
        /// uses instead of its own; a download under it delivers the plain file name.
        /// </summary>
        /// <returns>0.</returns>
        public int SetCallbackEventId(int eventNumber) => NativeMethods.SGA_SetCallbackEventID(eventNumber);

        /// <summary>
        /// Sets the stop request (<c>SGA_StopDown</c>, its low eight bits): not 0 stops
        /// every file transfer running at that moment, each then completing with error
        /// code 42. A <see cref="System.Threading.CancellationToken"/> on a transfer does the same.
        /// </summary>
        /// <returns>The argument, unchanged.</returns>
        public int StopTransfers(int stop = 1) => NativeMethods.SGA_StopDown(stop);

        private static Task<SgaResult> Request(Func<int> export)
        {
            int rc;
            PendingRequest pending = CallbackSlots.Submit(export, out rc);
            return pending != null ? pending.Task : Task.FromResult(new SgaResult(rc, 0, 0, null));
        }
    }
}

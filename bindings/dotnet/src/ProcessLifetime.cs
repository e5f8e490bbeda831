using System;
using System.Reflection;
using System.Threading;
#if NET
using System.Runtime.Loader;
#endif

namespace Sga
{
    /// <summary>
    /// Ends the binding's deliveries before the runtime ends or unloads its code. The
    /// library's threads outlive both: a thread that enters managed code while the
    /// runtime shuts down is what crashes or hangs a process, and after an unload there
    /// is no code left to enter. So when the process exits (however: Environment.Exit,
    /// the end of Main, an unhandled exception), the AppDomain unloads or the load
    /// context unloads, the binding makes no more requests, ends its file transfers,
    /// unregisters its callbacks from the library (which waits for those running) and
    /// cancels the tasks still waiting (not those of an AppDomain being unloaded).
    /// </summary>
    internal static class ProcessLifetime
    {
        /// <summary>How long the exit waits for stopped file transfers to end.</summary>
        internal static readonly TimeSpan TransferStopWait = TimeSpan.FromSeconds(2);

        /// <summary>How long the exit waits for the calls it cancelled to end.</summary>
        internal static readonly TimeSpan CancelledCallsWait = TimeSpan.FromSeconds(2);

        private static int ended;
        private static int callsInFlight; // of every client, counted without a lock

        static ProcessLifetime()
        {
            AppDomain.CurrentDomain.ProcessExit += (sender, e) => End();
            // The domain's tasks are left as they are: nothing outside it can await
            // them, and completing them would queue their continuations to a thread
            // pool that no longer runs the domain's work (mono's unload then waits
            // for that work forever).
            AppDomain.CurrentDomain.DomainUnload += (sender, e) => End(cancelTasks: false);
            // .NET ends the process after an unhandled exception without ProcessExit.
            AppDomain.CurrentDomain.UnhandledException += (sender, e) =>
            {
                if (e.IsTerminating) End();
            };
            HookLoadContext();
        }

        /// <summary>Installs the hooks (the type's initialiser does).</summary>
        internal static void EnsureHooked() { }

        internal static bool HasEnded => Volatile.Read(ref ended) != 0;

        internal static void CallEntered() => Interlocked.Increment(ref callsInFlight);

        internal static void CallLeft() => Interlocked.Decrement(ref callsInFlight);

        internal static ObjectDisposedException Ended() =>
            new ObjectDisposedException(nameof(SgaClient), "The process is ending or the binding's code is being unloaded.");

        /// <summary>Stops every delivery into managed code and cancels the tasks still waiting; runs once.</summary>
        internal static void End(bool cancelTasks = true)
        {
            if (Interlocked.Exchange(ref ended, 1) != 0) return;
            try
            {
                CallbackSlots.Refuse();
                // A transfer's last progress report comes before its outcome: once every
                // outcome is in, no report is on its way.
                if (Transfers.AnyInFlight)
                {
                    NativeMethods.SGA_StopDown(1);
                    Transfers.WaitUntilNoneInFlight(TransferStopWait);
                }
                Transfers.Close();
                var abandoned = CallbackSlots.Unregister();
                if (cancelTasks)
                {
                    foreach (PendingRequest pending in abandoned) pending.Abandon();
                    // Their calls end on the thread pool. The exit goes on once they
                    // have (or the wait is over): mono's Environment.Exit deadlocks on
                    // a thread it suspends while that thread waits for a contended
                    // lock, and a pool busy ending thousands of calls has such threads.
                    WaitForCallsToEnd(CancelledCallsWait);
                }
            }
            catch (Exception)
            {
                // The runtime is going away; nothing may stop that.
            }
        }

        // Polls: the calls count out without a lock, so that none of them waits for one.
        private static void WaitForCallsToEnd(TimeSpan limit)
        {
            DateTime end = DateTime.UtcNow + limit;
            while (Volatile.Read(ref callsInFlight) > 0 && DateTime.UtcNow < end) Thread.Sleep(1);
        }

        private static void HookLoadContext()
        {
#if NET
            AssemblyLoadContext? context = AssemblyLoadContext.GetLoadContext(typeof(ProcessLifetime).Assembly);
            if (context != null) context.Unloading += _ => End();
#else
            // The netstandard2.0 build on .NET Core and later: the same hook, by reflection.
            try
            {
                Type? type = Type.GetType("System.Runtime.Loader.AssemblyLoadContext, System.Runtime.Loader", false);
                MethodInfo? find = type?.GetMethod("GetLoadContext", BindingFlags.Public | BindingFlags.Static, null,
                                                   new[] { typeof(Assembly) }, null);
                EventInfo? unloading = type?.GetEvent("Unloading");
                object? context = find?.Invoke(null, new object[] { typeof(ProcessLifetime).Assembly });
                MethodInfo? handler = typeof(ProcessLifetime).GetMethod(nameof(OnUnloading), BindingFlags.NonPublic | BindingFlags.Static);
                if (context == null || unloading?.EventHandlerType == null || handler == null) return;
                unloading.AddEventHandler(context, Delegate.CreateDelegate(unloading.EventHandlerType, handler));
            }
            catch (Exception)
            {
                // No load contexts here (mono, .NET Framework): the AppDomain events serve.
            }
#endif
        }

#if !NET
        private static void OnUnloading(object context) => End();
#endif
    }
}

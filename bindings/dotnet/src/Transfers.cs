using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;

namespace Sga
{
    /// <summary>
    /// Progress reports and the count of file transfers in flight. The library has one
    /// progress callback per process and its reports do not say which transfer they
    /// belong to: each report goes to the progress objects of the transfers running at
    /// that moment, which is one transfer unless transfers run in parallel.
    /// </summary>
    internal static class Transfers
    {
        private static readonly object Lock = new object();
        private static readonly List<IProgress<TransferProgress>> Sinks = new List<IProgress<TransferProgress>>();
        private static IProgress<TransferProgress>[] snapshot = new IProgress<TransferProgress>[0];
        private static int inFlight; // Lock
        private static volatile bool closed;

        // The library keeps the callback for the process's life and offers no way to
        // remove it, so the delegate is rooted: were its code unloaded with a load
        // context, the library would call into nothing.
        private static readonly NativeMethods.DownloadProgressCallback ProgressCallback = OnProgress;
        private static GCHandle root; // Lock

        internal static void AddSink(IProgress<TransferProgress> sink)
        {
            lock (Lock)
            {
                if (!root.IsAllocated)
                {
                    root = GCHandle.Alloc(ProgressCallback);
                    NativeMethods.SGA_setDownCallBack(ProgressCallback);
                }
                Sinks.Add(sink);
                snapshot = Sinks.ToArray();
            }
        }

        internal static void RemoveSink(IProgress<TransferProgress> sink)
        {
            lock (Lock)
            {
                Sinks.Remove(sink);
                snapshot = Sinks.ToArray();
            }
        }

        /// <summary>A transfer is about to be handed to the library.</summary>
        internal static void Started()
        {
            lock (Lock) ++inFlight;
        }

        /// <summary>A transfer's outcome arrived, or it was never made.</summary>
        internal static void Ended()
        {
            lock (Lock)
            {
                if (--inFlight == 0) Monitor.PulseAll(Lock);
            }
        }

        internal static bool AnyInFlight
        {
            get { lock (Lock) return inFlight > 0; }
        }

        /// <summary>Waits until no transfer is in flight or the time is up.</summary>
        internal static bool WaitUntilNoneInFlight(TimeSpan limit)
        {
            DateTime end = DateTime.UtcNow + limit;
            lock (Lock)
            {
                while (inFlight > 0)
                {
                    TimeSpan left = end - DateTime.UtcNow;
                    if (left <= TimeSpan.Zero || !Monitor.Wait(Lock, left)) return inFlight == 0;
                }
                return true;
            }
        }

        /// <summary>Reports reach nobody any more.</summary>
        internal static void Close() => closed = true;

        // Runs on a library thread; nothing may escape into the library.
        private static void OnProgress(double totalBytes, double receivedBytes, double bytesPerSecond, int kind)
        {
            if (closed) return;
            IProgress<TransferProgress>[] sinks = Volatile.Read(ref snapshot);
            var report = new TransferProgress(totalBytes, receivedBytes, bytesPerSecond);
            foreach (var sink in sinks)
            {
                try
                {
                    sink.Report(report);
                }
                catch (Exception)
                {
                    // An application's progress object must not break the transfer.
                }
            }
        }
    }
}

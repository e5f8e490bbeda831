using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    /// <summary>
    /// Progress and stop for file transfers. The library has one progress callback
    /// per process and one stop request for all transfers: a progress report does
    /// not say which transfer it belongs to, and a stop reaches every running one.
    /// </summary>
    internal static class Transfers
    {
        private static readonly object SinksLock = new object();
        private static readonly List<IProgress<TransferProgress>> Sinks = new List<IProgress<TransferProgress>>();
        private static IProgress<TransferProgress>[] snapshot = new IProgress<TransferProgress>[0];

        // Registered once and kept for the process's life: the library keeps it.
        private static readonly NativeMethods.DownloadProgressCallback ProgressCallback = OnProgress;
        private static bool progressRegistered; // guarded by SinksLock

        /// <summary>Makes a file-transfer request with progress reports and a stop on cancellation.</summary>
        internal static Task<SgaResult> Run(Func<int> export, IProgress<TransferProgress> progress,
                                            CancellationToken cancellation)
        {
            if (cancellation.IsCancellationRequested)
            {
                var cancelled = new TaskCompletionSource<SgaResult>();
                cancelled.SetCanceled();
                return cancelled.Task;
            }
            if (progress != null)
            {
                AddSink(progress);
            }
            int rc;
            PendingRequest pending;
            try
            {
                pending = CallbackSlots.Submit(export, out rc);
            }
            catch
            {
                if (progress != null) RemoveSink(progress);
                throw;
            }
            if (pending == null)
            {
                if (progress != null) RemoveSink(progress);
                return Task.FromResult(new SgaResult(rc, 0, 0, null));
            }
            CancellationTokenRegistration stop = default(CancellationTokenRegistration);
            if (cancellation.CanBeCanceled)
            {
                // Only while this transfer's outcome has not arrived: a stop set when no
                // transfer runs would otherwise wait for, and abort, the next one.
                stop = cancellation.Register(() =>
                {
                    if (!pending.IsDone) NativeMethods.SGA_StopDown(1);
                });
            }
            pending.Task.ContinueWith(_ =>
            {
                stop.Dispose();
                if (progress != null) RemoveSink(progress);
            }, CancellationToken.None, TaskContinuationOptions.None, TaskScheduler.Default);
            return pending.Task;
        }

        private static void AddSink(IProgress<TransferProgress> sink)
        {
            lock (SinksLock)
            {
                // Registered before the first transfer with a progress object starts.
                if (!progressRegistered)
                {
                    NativeMethods.SGA_setDownCallBack(ProgressCallback);
                    progressRegistered = true;
                }
                Sinks.Add(sink);
                snapshot = Sinks.ToArray();
            }
        }

        private static void RemoveSink(IProgress<TransferProgress> sink)
        {
            lock (SinksLock)
            {
                Sinks.Remove(sink);
                snapshot = Sinks.ToArray();
            }
        }

        // Runs on a library thread; nothing may escape into the library.
        private static void OnProgress(double totalBytes, double receivedBytes, double bytesPerSecond, int kind)
        {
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

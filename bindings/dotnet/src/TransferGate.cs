using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Sga
{
    /// <summary>
    /// Lets file transfers run one at a time (exclusive), or side by side with other
    /// parallel ones (shared), in the order they asked: the library's stop request and
    /// progress callback are the process's, so only a transfer running alone can be
    /// stopped, and can have its progress reported, on its own.
    /// </summary>
    internal sealed class TransferGate
    {
        internal static readonly TransferGate Process = new TransferGate();

        private sealed class Waiter
        {
            internal bool Exclusive;
            internal readonly TaskCompletionSource<IDisposable> Entered =
                new TaskCompletionSource<IDisposable>(TaskCreationOptions.RunContinuationsAsynchronously);
        }

        private sealed class Lease : IDisposable
        {
            private readonly TransferGate gate;
            private readonly bool exclusive;
            private int disposed;

            internal Lease(TransferGate gate, bool exclusive)
            {
                this.gate = gate;
                this.exclusive = exclusive;
            }

            public void Dispose()
            {
                if (Interlocked.Exchange(ref disposed, 1) == 0) gate.Leave(exclusive);
            }
        }

        private readonly object lockObject = new object();
        private readonly LinkedList<Waiter> queue = new LinkedList<Waiter>();
        private int shared;     // parallel transfers running
        private bool exclusive; // a transfer running alone

        /// <summary>Completes when the transfer may start; its lease lets the next one in.</summary>
        internal async Task<IDisposable> EnterAsync(bool alone, CancellationToken caller, CancellationToken client)
        {
            var waiter = new Waiter { Exclusive = alone };
            LinkedListNode<Waiter> node;
            lock (lockObject)
            {
                node = queue.AddLast(waiter);
                Pump();
            }
            if (waiter.Entered.Task.IsCompleted) return waiter.Entered.Task.Result;
            Action giveUp = () =>
            {
                lock (lockObject)
                {
                    if (node.List == null) return; // entered meanwhile
                    queue.Remove(node);
                    Pump();
                }
                waiter.Entered.TrySetCanceled();
            };
            using (caller.Register(giveUp))
            using (client.Register(giveUp))
            {
                try
                {
                    return await waiter.Entered.Task.ConfigureAwait(false);
                }
                catch (OperationCanceledException)
                {
                    throw Cancellation.Of(caller, client);
                }
            }
        }

        private void Leave(bool alone)
        {
            lock (lockObject)
            {
                if (alone) exclusive = false;
                else --shared;
                Pump();
            }
        }

        // Lets in waiters from the front while they fit; called under the lock.
        private void Pump()
        {
            while (queue.First != null)
            {
                Waiter next = queue.First.Value;
                if (exclusive || (next.Exclusive && shared > 0)) return;
                queue.RemoveFirst();
                if (next.Exclusive) exclusive = true;
                else ++shared;
                next.Entered.TrySetResult(new Lease(this, next.Exclusive));
            }
        }
    }
}

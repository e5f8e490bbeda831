using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;

namespace Sga
{
    /// <summary>
    /// Routes every outcome to the task of its own request. The library copies the
    /// current callback id into a request when the export creates it, so each
    /// request in flight gets a slot: a callback registered under an id of its own.
    /// The slot's id is made current around the export call, under one lock, and the
    /// slot goes back to the free list when its outcome arrives.
    /// </summary>
    internal static class CallbackSlots
    {
        private sealed class Slot
        {
            internal int Id;
            internal NativeMethods.ResultCallback Callback;
            internal PendingRequest Pending; // guarded by PoolLock
        }

        // Held around "select a slot's id, call the export, select the idle id":
        // the current callback id is one value of the process.
        private static readonly object SubmitLock = new object();

        // Guards the free list and each slot's pending request; taken by the
        // library's threads too, and never held while calling the library.
        private static readonly object PoolLock = new object();
        private static readonly Stack<Slot> Free = new Stack<Slot>();

        // Every slot ever registered: the library may call a registered callback
        // at any time, so its delegate must stay reachable for the process's life.
        private static readonly List<Slot> All = new List<Slot>();

        // Selected between calls, so that a request made outside the binding cannot
        // complete the task of another request; its outcomes are dropped.
        private static readonly NativeMethods.ResultCallback IdleCallback = (e, c, t) => { };
        private static int idleId;

        /// <summary>Number of slots registered so far.</summary>
        internal static int SlotCount
        {
            get { lock (PoolLock) return All.Count; }
        }

        /// <summary>
        /// Calls <paramref name="export"/> with a free slot's id current. Returns the
        /// pending request, or null when the export returned <paramref name="rc"/> not 0
        /// (no request, no callback).
        /// </summary>
        internal static PendingRequest Submit(Func<int> export, out int rc)
        {
            var pending = new PendingRequest();
            lock (SubmitLock)
            {
                Slot slot = Rent();
                lock (PoolLock) slot.Pending = pending;
                bool made = false;
                try
                {
                    Select(slot.Id);
                    rc = export();
                    made = rc == 0;
                }
                finally
                {
                    Select(idleId);
                    if (!made) Release(slot, pending);
                }
            }
            return rc == 0 ? pending : null;
        }

        // Called with SubmitLock held.
        private static Slot Rent()
        {
            lock (PoolLock)
            {
                if (Free.Count > 0) return Free.Pop();
            }
            if (idleId == 0)
            {
                int id = 0;
                NativeMethods.SGA_SetCallback(IdleCallback, ref id, 0, 0);
                idleId = id;
            }
            var slot = new Slot();
            slot.Callback = (eventNumber, errorCode, text) => Deliver(slot, eventNumber, errorCode, text);
            lock (PoolLock) All.Add(slot);
            int slotId = 0;
            NativeMethods.SGA_SetCallback(slot.Callback, ref slotId, 0, 0);
            slot.Id = slotId;
            return slot;
        }

        private static void Release(Slot slot, PendingRequest pending)
        {
            lock (PoolLock)
            {
                if (slot.Pending != pending) return;
                slot.Pending = null;
                Free.Push(slot);
            }
        }

        private static void Select(int id)
        {
            int current = id;
            NativeMethods.SGA_SetCallback(null, ref current, 0, 0);
        }

        // Runs on a library thread: copy the text, free the slot, complete the task.
        // Nothing may escape into the library.
        private static void Deliver(Slot slot, int eventNumber, int errorCode, IntPtr text)
        {
            try
            {
                string copy = text == IntPtr.Zero ? null : Marshal.PtrToStringUni(text);
                PendingRequest pending;
                lock (PoolLock)
                {
                    pending = slot.Pending;
                    if (pending == null) return; // an outcome nobody waits for
                    slot.Pending = null;
                    Free.Push(slot);
                }
                pending.Complete(new SgaResult(0, eventNumber, errorCode, copy));
            }
            catch (Exception)
            {
                // Nothing reasonable can be done on the library's thread.
            }
        }
    }
}

namespace Sga
{
    /// <summary>One progress report of a file transfer, as the library gives it.</summary>
    public struct TransferProgress
    {
        internal TransferProgress(double totalBytes, double receivedBytes, double bytesPerSecond)
        {
            TotalBytes = totalBytes;
            ReceivedBytes = receivedBytes;
            BytesPerSecond = bytesPerSecond;
        }

        /// <summary>Expected bytes to receive (0 while unknown).</summary>
        public double TotalBytes { get; }

        /// <summary>Bytes received so far (during an upload: of the server's answer).</summary>
        public double ReceivedBytes { get; }

        /// <summary>The transfer's average download speed, bytes per second.</summary>
        public double BytesPerSecond { get; }
    }
}

namespace Sga
{
    /// <summary>The process setting that <see cref="ISgaClient.SetInitUrl"/> changes.</summary>
    public enum InitUrlKind
    {
        /// <summary><c>sredirect_uri</c>: the redirect address sent with logins.</summary>
        RedirectUri = 1,
        /// <summary><c>notify_uri</c>: the notification address sent with logins.</summary>
        NotifyUri = 2,
        /// <summary><c>InitUrl</c>: the monitoring server that discovery (<see cref="ISgaClient.InitAsync"/>) asks.</summary>
        DiscoveryUrl = 3,
        /// <summary><c>Host</c> and <c>Port</c> of the open-API server, as "host:port".</summary>
        OpenApiServer = 4,
        /// <summary><c>LoginUrl</c>: the login address.</summary>
        LoginUrl = 5,
        /// <summary><c>sealManageHost</c> and <c>sealManagePort</c> of the seal-management server, as "host:port".</summary>
        SealManagementServer = 6,
    }
}

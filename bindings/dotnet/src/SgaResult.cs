using System;
using System.Collections.Generic;
using System.Globalization;

namespace Sga
{
    /// <summary>
    /// The outcome of one call: whether the library made the request and, when it did,
    /// the transport's code, the answer and the platform's own code in it.
    /// </summary>
    /// <remarks>
    /// Three things can go wrong, each with its own member: the library refuses the
    /// call (<see cref="ReturnCode"/>, no request made), the transport fails
    /// (<see cref="TransportCode"/> not 0, <see cref="Text"/> the library's message),
    /// or the platform refuses in its answer (<see cref="PlatformCode"/> not 0: a wrong
    /// password, an unknown document). <see cref="Succeeded"/> says none did;
    /// <see cref="EnsureSuccess"/> throws an <see cref="SgaException"/> otherwise.
    /// <see cref="ToString"/> masks credentials and tokens; <see cref="Text"/> does not.
    /// </remarks>
    public sealed class SgaResult
    {
        private readonly Lazy<IReadOnlyDictionary<string, object?>?> answer;

        internal SgaResult(SgaReturnCode returnCode, int eventNumber, int transportCode, string? text)
        {
            ReturnCode = returnCode;
            EventNumber = eventNumber;
            TransportCode = transportCode;
            Text = text;
            answer = new Lazy<IReadOnlyDictionary<string, object?>?>(ParseAnswer);
        }

        internal static SgaResult NotRequested(int returnCode) => new SgaResult((SgaReturnCode)returnCode, 0, 0, null);

        /// <summary>
        /// What the library said when it was called: <see cref="SgaReturnCode.Requested"/>
        /// when it made the request, otherwise why it made none (the other members are
        /// then empty).
        /// </summary>
        public SgaReturnCode ReturnCode { get; }

        /// <summary>True when the request was made and this is its outcome.</summary>
        public bool Requested => ReturnCode == SgaReturnCode.Requested;

        /// <summary>The event number the outcome arrived with; 0 when no request was made.</summary>
        public int EventNumber { get; }

        /// <summary>The operation the outcome answers (a custom event number has no name).</summary>
        public SgaEvent Event => (SgaEvent)EventNumber;

        /// <summary>
        /// 0 when the server answered; otherwise the transport's code: libcurl's (7 refused,
        /// 28 time-out, 42 stopped or stalled, 60 certificate, ...) or the library's own
        /// 102, 103, 104. The reference's table of error codes says what each means.
        /// </summary>
        public int TransportCode { get; }

        /// <summary>
        /// The answer, cut to its outer braces, or the library's message when the transport
        /// failed; null when no request was made. It may hold the session token: log
        /// <see cref="ToString"/> instead.
        /// </summary>
        public string? Text { get; }

        /// <summary>The answer as a JSON object, or null when the text is not one.</summary>
        public IReadOnlyDictionary<string, object?>? Answer => answer.Value;

        /// <summary>
        /// The platform's verdict, the answer's top-level <c>errCode</c> (also when written
        /// as text); null when the answer has none. It arrives with
        /// <see cref="TransportCode"/> 0.
        /// </summary>
        public long? PlatformCode => IntegerMember("errCode");

        /// <summary>The answer's <c>msg</c> member, when it has a text one.</summary>
        public string? Message => Member("msg") as string;

        /// <summary>
        /// True when the request was made, the server answered (<see cref="TransportCode"/>
        /// 0) and the answer's <c>errCode</c>, when it has one, is 0.
        /// </summary>
        public bool Succeeded => Requested && TransportCode == 0 && PlatformCode.GetValueOrDefault() == 0;

        /// <summary>Returns this result when it <see cref="Succeeded"/>; throws otherwise.</summary>
        /// <returns>This result.</returns>
        /// <exception cref="SgaException">The call made no request, the transport failed or the platform refused.</exception>
        public SgaResult EnsureSuccess()
        {
            if (!Succeeded) throw new SgaException(this);
            return this;
        }

        /// <summary>A top-level member of the answer.</summary>
        /// <param name="name">The member's name.</param>
        /// <returns>Its value (a string, long, double, bool, a list or a dictionary), or null when there is none.</returns>
        public object? Member(string name)
        {
            if (name == null) throw new ArgumentNullException(nameof(name));
            return Answer != null && Answer.TryGetValue(name, out object? value) ? value : null;
        }

        /// <summary>An integer member of the answer, also when the answer writes it as text.</summary>
        /// <param name="name">The member's name.</param>
        /// <returns>Its value, or null when there is none or it is not an integer.</returns>
        public long? IntegerMember(string name)
        {
            object? value = Member(name);
            if (value is long number) return number;
            if (value is string s && long.TryParse(s, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out long parsed))
                return parsed;
            return null;
        }

        /// <summary>A text member of the answer.</summary>
        /// <param name="name">The member's name.</param>
        /// <returns>Its value, or null when there is none or it is not a text.</returns>
        public string? TextMember(string name) => Member(name) as string;

        /// <summary>The outcome for a log: the event, the codes and the text with credentials and tokens masked.</summary>
        /// <returns>For example <c>event 2 (Login), transport 0, errCode 0: {"errCode":0,"token":"***"}</c>.</returns>
        public override string ToString()
        {
            if (!Requested) return "no request (" + ReturnCode.ToString() + ")";
            string name = Enum.IsDefined(typeof(SgaEvent), Event) ? " (" + Event.ToString() + ")" : "";
            string platform = PlatformCode.HasValue ? ", errCode " + PlatformCode.Value.ToString(CultureInfo.InvariantCulture) : "";
            return "event " + EventNumber.ToString(CultureInfo.InvariantCulture) + name + ", transport " +
                   TransportCode.ToString(CultureInfo.InvariantCulture) + platform + ": " +
                   (Text == null ? "" : SecretText.Masked(Text));
        }

        private IReadOnlyDictionary<string, object?>? ParseAnswer()
        {
            return JsonText.TryParse(Text, out object? value) ? value as Dictionary<string, object?> : null;
        }
    }
}

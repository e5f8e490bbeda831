using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Sga
{
    /// <summary>
    /// A small strict JSON reader for the answers: objects become
    /// Dictionary&lt;string, object?&gt;, arrays List&lt;object?&gt;, numbers long
    /// (or double when they have a fraction or exponent), plus string, bool and null.
    /// </summary>
    internal sealed class JsonText
    {
        private readonly string text;
        private int at;
        private const int MaxDepth = 256;

        private JsonText(string text) { this.text = text; }

        /// <summary>Parses the whole text as one value; false when it is not JSON.</summary>
        internal static bool TryParse(string? text, out object? value)
        {
            value = null;
            if (text == null || text.Length == 0) return false;
            var reader = new JsonText(text);
            try
            {
                value = reader.ReadValue(0);
                reader.SkipBlanks();
                return reader.at == text.Length;
            }
            catch (FormatException)
            {
                value = null;
                return false;
            }
        }

        private void SkipBlanks()
        {
            while (at < text.Length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
        }

        private char Peek()
        {
            SkipBlanks();
            if (at >= text.Length) throw new FormatException("unexpected end");
            return text[at];
        }

        private void Expect(char c)
        {
            if (Peek() != c) throw new FormatException("expected " + c);
            ++at;
        }

        private object? ReadValue(int depth)
        {
            if (depth > MaxDepth) throw new FormatException("too deep");
            char c = Peek();
            switch (c)
            {
                case '{': return ReadObject(depth);
                case '[': return ReadArray(depth);
                case '"': return ReadString();
                case 't': return ReadWord("true", true);
                case 'f': return ReadWord("false", false);
                case 'n': return ReadWord("null", null);
                default: return ReadNumber();
            }
        }

        private object? ReadWord(string word, object? result)
        {
            if (string.CompareOrdinal(text, at, word, 0, word.Length) != 0) throw new FormatException("bad word");
            at += word.Length;
            return result;
        }

        private Dictionary<string, object?> ReadObject(int depth)
        {
            var members = new Dictionary<string, object?>(StringComparer.Ordinal);
            Expect('{');
            if (Peek() == '}') { ++at; return members; }
            while (true)
            {
                if (Peek() != '"') throw new FormatException("expected a member name");
                string name = ReadString();
                Expect(':');
                object? value = ReadValue(depth + 1);
                if (!members.ContainsKey(name)) members[name] = value; // the first of equal names counts
                char next = Peek();
                ++at;
                if (next == '}') return members;
                if (next != ',') throw new FormatException("expected , or }");
            }
        }

        private List<object?> ReadArray(int depth)
        {
            var items = new List<object?>();
            Expect('[');
            if (Peek() == ']') { ++at; return items; }
            while (true)
            {
                items.Add(ReadValue(depth + 1));
                char next = Peek();
                ++at;
                if (next == ']') return items;
                if (next != ',') throw new FormatException("expected , or ]");
            }
        }

        private string ReadString()
        {
            Expect('"');
            var sb = new StringBuilder();
            while (true)
            {
                if (at >= text.Length) throw new FormatException("unterminated string");
                char c = text[at++];
                if (c == '"') return sb.ToString();
                if (c < ' ') throw new FormatException("control character in string");
                if (c != '\\') { sb.Append(c); continue; }
                if (at >= text.Length) throw new FormatException("unterminated escape");
                char e = text[at++];
                switch (e)
                {
                    case '"': sb.Append('"'); break;
                    case '\\': sb.Append('\\'); break;
                    case '/': sb.Append('/'); break;
                    case 'b': sb.Append('\b'); break;
                    case 'f': sb.Append('\f'); break;
                    case 'n': sb.Append('\n'); break;
                    case 'r': sb.Append('\r'); break;
                    case 't': sb.Append('\t'); break;
                    case 'u':
                        if (at + 4 > text.Length) throw new FormatException("short \\u escape");
                        int code;
                        if (!int.TryParse(text.Substring(at, 4), NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture, out code))
                            throw new FormatException("bad \\u escape");
                        sb.Append((char)code);
                        at += 4;
                        break;
                    default: throw new FormatException("bad escape");
                }
            }
        }

        private object ReadNumber()
        {
            int start = at;
            if (at < text.Length && text[at] == '-') ++at;
            int digits = at;
            while (at < text.Length && char.IsDigit(text[at]) && text[at] < 128) ++at;
            if (at == digits) throw new FormatException("expected a value");
            bool integral = true;
            if (at < text.Length && text[at] == '.')
            {
                integral = false;
                ++at;
                int fraction = at;
                while (at < text.Length && text[at] >= '0' && text[at] <= '9') ++at;
                if (at == fraction) throw new FormatException("bad fraction");
            }
            if (at < text.Length && (text[at] == 'e' || text[at] == 'E'))
            {
                integral = false;
                ++at;
                if (at < text.Length && (text[at] == '+' || text[at] == '-')) ++at;
                int exponent = at;
                while (at < text.Length && text[at] >= '0' && text[at] <= '9') ++at;
                if (at == exponent) throw new FormatException("bad exponent");
            }
            string number = text.Substring(start, at - start);
            long whole;
            if (integral && long.TryParse(number, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out whole))
                return whole;
            return double.Parse(number, NumberStyles.Float, CultureInfo.InvariantCulture);
        }
    }
}

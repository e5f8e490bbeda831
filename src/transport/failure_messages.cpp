#include "transport/failure_messages.h"

#include "support/text.h"

namespace sga {

namespace {

// Inserts ANSI arguments into an ANSI pattern at its "%s" marks, in order,
// without any length limit.
std::string Fill(const std::string& pattern, std::initializer_list<const std::string*> args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
            out += **arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace

std::string FailureMessage(int code, const std::string& url, const std::string& uploadPathText) {
    switch (code) {
        case 1: return AnsiFromLiteral("不支持的协议,由URL的头部指定\n");
        case 7: return AnsiFromLiteral("不能连接到remote主机或者代理\n");
        case 22: return AnsiFromLiteral("http返回错误\n");
        case 26: return Fill(AnsiFromLiteral("读取本地文件错误,请检查文件:\n%s"), {&uploadPathText});
        case 28: return AnsiFromLiteral("网络连接超时!\n");
        case 42:
            if (uploadPathText.empty()) return Fill(AnsiFromLiteral("网络连接获取数据失败,请检查网络:%s!\n"), {&url});
            return Fill(AnsiFromLiteral("文件上传失败,请检查网络:%s或文件:%s!\n"), {&url, &uploadPathText});
        default: return AnsiFromLiteral("网络连接失败:") + std::to_string(code) + "\n";
    }
}

std::string DownloadFileMessage() { return AnsiFromLiteral("下载临时文件创建失败."); }
std::string NoHandleMessage() { return AnsiFromLiteral("网络通信库初始化失败"); }
std::string NoThreadMessage() { return AnsiFromLiteral("创建网络请求线程失败\n"); }

}  // namespace sga

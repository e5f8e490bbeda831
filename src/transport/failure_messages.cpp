#include "transport/failure_messages.h"

#include <initializer_list>

#include "support/text.h"

namespace sga {

namespace {

// Inserts arguments into a pattern at its "%s" marks, in order, without any
// length limit.
std::u16string Fill(const char* utf8Pattern, std::initializer_list<const std::string*> ansiArgs) {
    const std::u16string pattern = WideFromUtf8(utf8Pattern);
    std::u16string out;
    auto arg = ansiArgs.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' && arg != ansiArgs.end()) {
            out += WideFromAnsi(**arg++);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace

std::u16string FailureMessage(int code, const std::string& url, const std::string& uploadPathText) {
    switch (code) {
        case 1: return Fill("不支持的协议,由URL的头部指定\n", {});
        case 7: return Fill("不能连接到remote主机或者代理\n", {});
        case 22: return Fill("http返回错误\n", {});
        case 26: return Fill("读取本地文件错误,请检查文件:\n%s", {&uploadPathText});
        case 28: return Fill("网络连接超时!\n", {});
        case 42:
            if (uploadPathText.empty()) return Fill("网络连接获取数据失败,请检查网络:%s!\n", {&url});
            return Fill("文件上传失败,请检查网络:%s或文件:%s!\n", {&url, &uploadPathText});
        default: return Fill("网络连接失败:", {}) + WideFromUtf8(std::to_string(code) + "\n");
    }
}

std::u16string DownloadFileMessage() { return Fill("下载临时文件创建失败.", {}); }
std::u16string NoHandleMessage() { return Fill("网络通信库初始化失败", {}); }
std::u16string NoThreadMessage() { return Fill("创建网络请求线程失败\n", {}); }

}  // namespace sga

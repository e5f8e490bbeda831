#include "transport/cookie_store.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "support/text.h"

namespace sga {

namespace {

// Netscape lines: domain, tail match, path, secure, expiry, name, value.
bool KeyOf(const std::string& line, std::string* key) {
    if (line.empty()) return false;
    if (line[0] == '#' && line.rfind("#HttpOnly_", 0) != 0) return false;
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 7) {
        const auto tab = line.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    if (fields.size() < 6) return false;
    std::string domain = fields[0];
    if (domain.rfind("#HttpOnly_", 0) == 0) domain = domain.substr(10);
    *key = domain + '\t' + fields[2] + '\t' + fields[5];
    return true;
}

}  // namespace

CookieStore& CookieStore::Instance() {
    static CookieStore* const store = new CookieStore();
    return *store;
}

std::string CookieStore::Path() {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    return path_;
}

void CookieStore::LoadOnce() {
    if (loaded_) return;
    loaded_ = true;
    const std::u16string folder = platform::TempFolderWide();
    if (folder.empty()) return;
    path_ = platform::WideToAnsi(folder) + "curlpost.cookie";
    FILE* file = platform::OpenFileAnsi(path_, "rb");
    if (file == nullptr) return;
    std::string content;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) content.append(block, got);
    std::fclose(file);
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string key;
        if (KeyOf(line, &key)) lines_[key] = line;
        start = end + 1;
    }
}

void CookieStore::Save() {
    if (path_.empty()) return;
    std::string content = "# Netscape HTTP Cookie File\n";
    for (const auto& entry : lines_) content += entry.second + "\n";
    platform::ReplaceFileContents(platform::NativePathFromAnsi(path_), content);
}

std::map<std::string, std::string> CookieStore::Feed(CURL* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    for (const auto& entry : lines_) curl_easy_setopt(handle, CURLOPT_COOKIELIST, entry.second.c_str());
    return lines_;
}

void CookieStore::Collect(CURL* handle, const std::map<std::string, std::string>& fed) {
    struct curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(cookies, &curl_slist_free_all);
    std::map<std::string, std::string> seen;
    for (struct curl_slist* item = cookies; item != nullptr; item = item->next) {
        std::string key;
        const std::string line = item->data;
        if (KeyOf(line, &key)) seen[key] = line;
    }
    owned.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    for (const auto& entry : fed) {
        if (seen.count(entry.first) != 0) continue;
        const auto stored = lines_.find(entry.first);
        if (stored != lines_.end() && stored->second == entry.second) {
            lines_.erase(stored);
            changed = true;
        }
    }
    for (const auto& entry : seen) {
        const auto before = fed.find(entry.first);
        if (before != fed.end() && before->second == entry.second) continue;
        auto& stored = lines_[entry.first];
        if (stored != entry.second) {
            stored = entry.second;
            changed = true;
        }
    }
    if (changed) Save();
}

}  // namespace sga

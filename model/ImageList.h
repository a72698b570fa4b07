#pragma once
// The project's photographs ("immagini.xml"): every picture a page can show,
// keyed by its preview file name (thumb), with the number of placed
// photographs that use it.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velz_imagelist {

class CMImg {
public:
    std::string name;      // "nome": display name (source file name)
    std::string thumb;     // "thumb": preview file in img/, the key
    int kind = 1;          // "tipo": 1 loaded by the user, 0 from a lab CD
    std::string reference; // "riferimento": reference file in rif/ (kind 1)
    std::string cdKey;     // "cdkey": key of the lab CD (kind 0)
    int useCount = 0;      // "refCount", never below 0
    float cropX = 0.0f;
    float cropY = 0.0f;
    float ratio = 0.0f;
};

class CMImageList {
public:
    CMImageList() = default;
    CMImageList(const CMImageList& other);
    CMImageList& operator=(const CMImageList& other);

    CMImg* Find(const std::string& thumb) const;
    // Appends an entry (replacing the index of an entry with the same thumb).
    CMImg* Append(std::unique_ptr<CMImg> entry);
    // Removes the entry; false when there is none.
    bool Erase(const std::string& thumb);
    std::vector<std::string> ThumbNames() const;
    const std::vector<std::unique_ptr<CMImg>>& Entries() const { return m_entries; }
    size_t Size() const { return m_entries.size(); }

    int lastThumb = 0;
    int lastReference = 0;

private:
    void Reindex();

    std::vector<std::unique_ptr<CMImg>> m_entries;
    std::map<std::string, CMImg*> m_index;
};

} // namespace velz_imagelist

#pragma once
// The platform's class library core: the object root, persistent objects,
// components, streams, lists and string lists.
//
// Conventions of the whole platform: a property `X` reads through `X()` and,
// when writable, is written through `SetX(value)`; an event is a public
// std::function member named as the event (`OnChange`), empty when unset.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SysUtils.h"

class TObject {
public:
    virtual ~TObject() = default;
    virtual std::string ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* sender)>;

class TStream;

// Gives a persistent object's stored properties to whatever stores or loads
// them: a binary property is a named block of bytes with its read and write
// procedures.
class TFiler {
public:
    using TStreamProc = std::function<void(TStream& stream)>;
    virtual ~TFiler() = default;
    virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                                      bool hasData) = 0;
};

// Assign/AssignTo double dispatch: a class that knows how to copy a source
// handles it in Assign, otherwise the source gets a chance in AssignTo; when
// neither knows the pair, EConvertError is raised.
class TPersistent : public TObject {
public:
    virtual void Assign(const TPersistent* source);
    std::string ClassName() const override { return "TPersistent"; }
    virtual void DefineProperties(TFiler& filer) { (void)filer; }

protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    TComponent* FindComponent(const std::string& name) const;
    // Takes ownership of `component`, releasing it from its previous owner.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    long long Tag = 0;

private:
    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
};

// ---------------------------------------------------------------- streams

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    std::string ClassName() const override { return "TStream"; }
    // Returns the number of bytes read; never raises at the end of the data.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Seeking past the end is allowed; reading there gives 0 bytes.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t size);

    // Raise EReadError / EWriteError on a short count.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies `count` bytes from `source` (all of it from its start when 0).
    int64_t CopyFrom(TStream& source, int64_t count);
};

enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFFFF,
};

// Reads are served from a buffer of the file's bytes, so that readers that
// take a file a few bytes at a time, seeking back and forth, cost one system
// call per buffer rather than several per read. The stream keeps its own
// position: Seek and Position cost no call. Size asks the file each time,
// except for a file opened to read and deny writes, whose size no one may
// change. A write goes straight to the file at the position and drops the
// buffer.
class TFileStream : public TStream {
public:
    // Raises EFOpenError (EFCreateError for fmCreate) with the file's name.
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    std::string ClassName() const override { return "TFileStream"; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    const std::string& FileName() const { return fileName_; }

private:
    // Up to `count` bytes at `offset` (the file's own position when it cannot
    // seek); fewer only at the end of the file or on an error.
    int64_t ReadAt(uint8_t* buffer, int64_t count, int64_t offset);
    void DropBuffer() { bufferLength_ = 0; }

    int fd_ = -1;
    std::string fileName_;
    // A pipe or a device without positions is read and written in sequence,
    // without the buffer.
    bool seekable_ = true;
    // The size, known from the opening on when no one may write the file.
    int64_t fixedSize_ = -1;
    int64_t position_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t bufferStart_ = 0;   // file offset of buffer_[0]
    int64_t bufferLength_ = 0;  // bytes of the file held in it
};

class TMemoryStream : public TStream {
public:
    std::string ClassName() const override { return "TMemoryStream"; }
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;

    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }
    void Clear();
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& stream);
    void SaveToFile(const std::string& fileName);

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

// ---------------------------------------------------------------- lists

[[noreturn]] void RaiseListIndexError(long long index);

// An ordered list of items (usually pointers, not owned), range-checked.
template <class T>
class TList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const T& Items(int index) const { Check(index); return items_[index]; }
    void SetItems(int index, T item) { Check(index); items_[index] = std::move(item); }
    const T& operator[](int index) const { return Items(index); }

    int Add(T item) { items_.push_back(std::move(item)); return Count() - 1; }
    void Insert(int index, T item) {
        if (index < 0 || index > Count()) RaiseListIndexError(index);
        items_.insert(items_.begin() + index, std::move(item));
    }
    void Delete(int index) { Check(index); items_.erase(items_.begin() + index); }
    int IndexOf(const T& item) const {
        for (int i = 0; i < Count(); ++i)
            if (items_[i] == item) return i;
        return -1;
    }
    // Returns the index the item had, or -1 when it was not in the list.
    int Remove(const T& item) {
        int index = IndexOf(item);
        if (index >= 0) Delete(index);
        return index;
    }
    void Exchange(int a, int b) { Check(a); Check(b); std::swap(items_[a], items_[b]); }
    // Both indexes are checked before anything moves, so no item is lost.
    void Move(int from, int to) {
        Check(from);
        Check(to);
        T item = std::move(items_[from]);
        items_.erase(items_.begin() + from);
        items_.insert(items_.begin() + to, std::move(item));
    }
    void Clear() { items_.clear(); }
    const T& First() const { return Items(0); }
    const T& Last() const { return Items(Count() - 1); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    void Check(int index) const {
        if (index < 0 || index >= Count()) RaiseListIndexError(index);
    }
    std::vector<T> items_;
};

// A list guarded by a recursive lock: LockList gives the list and holds the
// lock until the matching UnlockList.
template <class T>
class TThreadList {
public:
    TList<T>& LockList() { mutex_.lock(); return list_; }
    void UnlockList() { mutex_.unlock(); }
    void Add(T item) { std::lock_guard lock(mutex_); if (list_.IndexOf(item) < 0) list_.Add(item); }
    void Remove(T item) { std::lock_guard lock(mutex_); list_.Remove(item); }
    void Clear() { std::lock_guard lock(mutex_); list_.Clear(); }

private:
    std::recursive_mutex mutex_;
    TList<T> list_;
};

// ---------------------------------------------------------------- strings

class TStrings : public TPersistent {
public:
    std::string ClassName() const override { return "TStrings"; }
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& text) = 0;
    virtual void Insert(int index, const std::string& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const std::string& text);
    virtual int IndexOf(const std::string& text) const;

    std::string Strings(int index) const { return Get(index); }
    void AddStrings(const TStrings& strings);
    // Every line followed by CR LF; setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(const std::string& text);
    void Assign(const TPersistent* source) override;
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
};

class TStringList : public TStrings {
public:
    std::string ClassName() const override { return "TStringList"; }
    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    void Insert(int index, const std::string& text) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const std::string& text) override;
    // Compares without regard to ASCII letter case, as the platform does.
    int IndexOf(const std::string& text) const override;

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    void Sort();

    TNotifyEvent OnChange;

private:
    void Changed();
    std::vector<std::string> lines_;
    bool sorted_ = false;
};

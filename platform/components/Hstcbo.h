#pragma once
// A drop-down combo box that keeps a history of its entries in the registry
// under RootKey\Key.

#include <string>

#include "StdCtrls.h"

enum TRootKey { hkClassesRoot, hkCurrentConfig, hkCurrentUser, hkDynData, hkLocalMachine, hkUsers };

class THistoryComboBox : public TComboBox {
public:
    explicit THistoryComboBox(TComponent* owner) : TComboBox(owner) {}
    std::string ClassName() const override { return "THistoryComboBox"; }

    // The key below the root, without a leading backslash.
    const std::string& Key() const { return key_; }
    void SetKey(const std::string& key) { key_ = key; }
    int MaxHistoryLength() const { return maxHistoryLength_; }
    void SetMaxHistoryLength(int length) { maxHistoryLength_ = length; }
    TRootKey RootKey() const { return rootKey_; }
    void SetRootKey(TRootKey root) { rootKey_ = root; }

    // Replaces text and list by the values "H0", "H1", … of the key, up to
    // the first missing or empty one; a value that is not a string raises.
    void LoadHistory();
    // Rewrites the key from scratch: the current text first, then the rest.
    void SaveHistory();
    // Puts `text` first, drops its other copies and what lies past the
    // maximum length, and shows it.
    void AddToHistory(const std::string& text);

private:
    std::string key_;
    int maxHistoryLength_ = 9;
    TRootKey rootKey_ = hkCurrentUser;
};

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

private:
    std::string key_;
    int maxHistoryLength_ = 9;
    TRootKey rootKey_ = hkCurrentUser;
};

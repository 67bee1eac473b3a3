#include "LanguageText.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "uitoolkit/MarkupBuilder.h"
#include "uitoolkit/ResourcePackage.h"

namespace {

std::mutex g_treesMutex;
// Keyed by the package and the language, so that a package set later (tests
// replace it) is read afresh; null trees are kept too, a missing file is not
// parsed again.
std::map<std::pair<const ui::SkinPackage*, int>, std::unique_ptr<ui::Control>> g_trees;

}  // namespace

const ui::Control* GetLanguageTree(EnumLanguage language) {
  const ui::SkinPackage* package = ui::GetResourcePackage();
  if (package == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_treesMutex);
  const auto key = std::make_pair(package, static_cast<int>(language));
  auto found = g_trees.find(key);
  if (found == g_trees.end()) {
    std::unique_ptr<ui::Control> tree =
        ui::BuildFreeStandingTree(std::wstring(L"language\\") + LanguageFileName(language));
    found = g_trees.emplace(key, std::move(tree)).first;
  }
  return found->second.get();
}

std::wstring GetLanguageText(const std::wstring& section, const std::wstring& key,
                             EnumLanguage language) {
  // The search walks a tree nobody changes; the const_cast only meets the
  // search's signature.
  ui::Control* tree = const_cast<ui::Control*>(GetLanguageTree(language));
  const ui::Control* label = ui::FindControlInSection(tree, section, key);
  return label != nullptr ? label->GetText() : std::wstring();
}

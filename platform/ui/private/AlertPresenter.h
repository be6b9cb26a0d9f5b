#pragma once
namespace ui::detail {
// Shows the basics layer's alert panels through ui::Alert.
void installAlertPresenter();
void removeAlertPresenter();
}  // namespace ui::detail

// A list that may also be absent. Reports tell "nothing was added" (written
// as null in the JSON form) apart from "present but empty" (written as []).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace diag {

template <class T>
class List {
 public:
  using value_type = T;

  List() = default;  // absent
  List(std::initializer_list<T> items) : items_(items), present_(true) {}
  explicit List(std::vector<T> items) : items_(std::move(items)), present_(true) {}

  // A present list without elements.
  static List Empty() {
    List l;
    l.present_ = true;
    return l;
  }

  // Adding an element makes the list present, as appending to an absent list does.
  void push_back(T item) {
    items_.push_back(std::move(item));
    present_ = true;
  }
  template <class... A>
  T& emplace_back(A&&... a) {
    present_ = true;
    return items_.emplace_back(std::forward<A>(a)...);
  }

  bool present() const { return present_; }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T& back() { return items_.back(); }
  const T& back() const { return items_.back(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const std::vector<T>& vec() const { return items_; }
  std::vector<T>& vec() { return items_; }

  bool operator==(const List&) const = default;

 private:
  std::vector<T> items_;
  bool present_ = false;
};

}  // namespace diag

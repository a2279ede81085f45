/*
 * Gives effects and importables the file list, device and time contexts and added services,
 * converts paths against the project folder, and keeps a stack of levels whose ids come from one
 * counter. Both path conversions write into one shared string, so each returned pointer lasts only
 * until the next path call.
 */
#include "composition/tiva_system/demo_interface.h"

#include <strings.h>

#include "composition/import/file_list.h"
#include "composition/tiva_system/device_interface.h"

namespace TivaSystem {

DemoInterfaceC::DemoInterfaceC(PluginClass::FactoryC* factory, Import::FileListC* files, DeviceContextC* devices,
                               TimeContextC* time)
    : factory_(factory), files_(files), devices_(devices), time_(time) {}

DemoInterfaceC::~DemoInterfaceC() {
  // Only services are released; the factory, file list and contexts belong to the caller.
  for (DeviceInterfaceI* s : services_) Edit::release(s);
}

Import::FileHandleC* DemoInterfaceC::find_imported_file(const char* path, int arg1, int arg2) {
  if (!path || !files_) return nullptr;
  const std::string relative = make_relative_path(path);
  return files_->import_file_by_name(relative.c_str(), arg1, arg2);
}

int DemoInterfaceC::lookup(const char*, int, int) { return 0; }

int DemoInterfaceC::initialise_importable(Import::ImportableI* importable, int reason) {
  if (importable) importable->initialise(reason, this);
  return 0;
}

int DemoInterfaceC::notify_file_users(Import::FileHandleC* handle) {
  if (!files_) return 0;
  for (int i = 0; i < files_->get_file_count(); ++i) {
    Import::ImportableI* importable = files_->get_file(i)->get_importable();
    if (!importable) continue;
    for (int r = 0; r < importable->get_reference_count(); ++r) {
      // An importable is notified once even if it references the handle several times; the count
      // returned covers all files, notified or not.
      if (importable->get_reference(r) == handle) {
        importable->update_notify(handle);
        break;
      }
    }
  }
  return files_->get_file_count();
}

void DemoInterfaceC::set_project_folder(const char* path) {
  folder_ = path ? path : "";
  if (!folder_.empty() && (folder_.back() == '\\' || folder_.back() == '/')) folder_.pop_back();
}

bool DemoInterfaceC::is_relative_path(const char* path) const {
  if (!path) return true;
  const std::string p = path;
  if (p.size() <= 2) return true;
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  // Only a doubled leading slash or backslash, or a drive letter with colon and separator, makes a
  // path absolute; any path of two characters or fewer counts as relative.
  if ((p[0] == '\\' && p[1] == '\\') || (p[0] == '/' && p[1] == '/')) return false;
  if (p[1] == ':' && sep(p[2])) return false;
  return true;
}

const char* DemoInterfaceC::make_relative_path(const char* path) {
  path_result_ = path ? path : "";
  if (!path || is_relative_path(path)) return path_result_.c_str();
  const std::string p = path;
  // Example: folder C:\proj and C:\PROJ\img\a.png match case-insensitively, leaving img\a.png; a
  // path outside the folder comes back whole.
  if (folder_.size() > 2 && p.size() > folder_.size() + 1 &&
      strncasecmp(p.c_str(), folder_.c_str(), folder_.size()) == 0)
    path_result_ = p.substr(folder_.size() + 1);
  return path_result_.c_str();
}

const char* DemoInterfaceC::make_absolute_path(const char* path) {
  path_result_ = path ? path : "";
  // Example: img\a.png becomes C:\proj\img\a.png, joined with a backslash.
  if (is_relative_path(path)) path_result_ = folder_ + "\\" + path_result_;
  return path_result_.c_str();
}

void DemoInterfaceC::add_service(DeviceInterfaceI* service) {
  if (service) services_.push_back(service);
}

DeviceInterfaceI* DemoInterfaceC::find_service(const PluginClass::SuperClassIdC& family) const {
  for (DeviceInterfaceI* s : services_)
    if (s->get_super_class_id() == family) return s;
  return nullptr;
}

void DemoInterfaceC::set_level_value(std::int32_t value) {
  if (!levels_.empty()) levels_.back().value = value;
}

std::int32_t DemoInterfaceC::push_level() {
  levels_.push_back({{}, next_level_id_, 0});
  return next_level_id_++;
}

void DemoInterfaceC::pop_level(std::int32_t id) {
  // An id that is not the top level's leaves the stack unchanged.
  if (!levels_.empty() && levels_.back().id == id) levels_.pop_back();
}

}  // namespace TivaSystem

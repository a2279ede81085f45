#pragma once
// Everything an effect or importable may use, handed to it at initialise():
// the file list, the device context, the time context, and path operations
// relative to the project folder. Effects never see the player.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "composition/edit/data_block.h"
#include "foundation/plugin_class/class_id.h"

namespace PluginClass {
class FactoryC;
}
namespace Import {
class FileListC;
class FileHandleC;
class ImportableI;
}  // namespace Import

namespace TivaSystem {

class DeviceContextC;
class TimeContextC;
class DeviceInterfaceI;

class DemoInterfaceC {
public:
  // Nothing is owned but the services added later.
  DemoInterfaceC(PluginClass::FactoryC* factory, Import::FileListC* files, DeviceContextC* devices, TimeContextC* time);
  DemoInterfaceC(const DemoInterfaceC&) = delete;
  DemoInterfaceC& operator=(const DemoInterfaceC&) = delete;
  virtual ~DemoInterfaceC();

  // Asks the file list to import by relative path; this player never reads
  // files at run time, so the result is null.
  virtual Import::FileHandleC* find_imported_file(const char* path, int arg1, int arg2);
  virtual int lookup(const char* path, int arg1, int arg2);
  virtual int initialise_importable(Import::ImportableI* importable, int reason);
  // Tells every importable that uses `handle` (as one of its references).
  virtual int notify_file_users(Import::FileHandleC* handle);
  virtual Import::FileListC* get_file_list() const { return files_; }
  virtual DeviceContextC* get_device_context() const { return devices_; }
  virtual TimeContextC* get_time_context() const { return time_; }
  // A single trailing slash or backslash is removed.
  virtual void set_project_folder(const char* path);
  virtual const char* get_project_folder() const { return folder_.c_str(); }
  virtual bool is_relative_path(const char* path) const;
  // Results stay valid until the next call that returns a path.
  virtual const char* make_relative_path(const char* path);
  virtual const char* make_absolute_path(const char* path);
  // Takes ownership.
  virtual void add_service(TivaSystem::DeviceInterfaceI* service);
  virtual TivaSystem::DeviceInterfaceI* find_service(const PluginClass::SuperClassIdC& family) const;
  virtual void set_level_value(std::int32_t value);
  virtual std::int32_t push_level();
  virtual void pop_level(std::int32_t id);

  PluginClass::FactoryC* get_factory() const { return factory_; }
  int get_level_depth() const { return static_cast<int>(levels_.size()); }
  std::int32_t get_level_value() const { return levels_.empty() ? 0 : levels_.back().value; }

private:
  struct LevelS {
    std::map<std::int32_t, std::int32_t> map;
    std::int32_t id;
    std::int32_t value;
  };

  PluginClass::FactoryC* factory_;
  Import::FileListC* files_;
  DeviceContextC* devices_;
  TimeContextC* time_;
  std::string folder_;
  std::vector<TivaSystem::DeviceInterfaceI*> services_;
  std::vector<LevelS> levels_;
  std::int32_t next_level_id_ = 1;
  std::string path_result_;
};

}  // namespace TivaSystem

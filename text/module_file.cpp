#include "text/module_file.h"

#include "text/input_file.h"
#include "text/json_text.h"

TModuleFile ReadModuleFile(std::string_view bytes, const std::string& origin)
{
    TModuleFile file;
    if (LooksLikePan(bytes)) {
        // The .PAN module becomes the description of its model, which
        // options may then change as any other's.
        file.Pan = ReadPan(bytes, origin);
        file.Fields = ReadModuleFields(JsonText(ModuleDescriptionJson(file.Pan->Description)), origin);
    } else {
        file.Fields = ReadModuleFields(bytes, origin);
    }
    return file;
}

TModuleFile OpenModuleFile(const std::string& path, std::istream& standardInput)
{
    TInput input(path, standardInput, "the module file");
    const std::string bytes = input.ReadAll(MaxModuleFileBytes);
    return ReadModuleFile(bytes, "the module file " + input.Name());
}

std::string PathFromFolder(const std::filesystem::path& folder, const std::string& written)
{
    const std::filesystem::path path(written);
    if (path.is_absolute() || folder.empty())
        return written;
    return (folder / path).string();
}

std::filesystem::path FolderOf(const std::string& path)
{
    if (path == "-")
        return {};
    return std::filesystem::path(path).parent_path();
}

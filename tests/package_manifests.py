"""The winget and Scoop manifests of a release, checked against it as the two
clients would check them, and Scoop's checkver and autoupdate applied to the
release of the next version as Scoop applies them. Prints one line for each
fault, and exits 1 if there is one.

usage: package_manifests.py RELEASE_DIR REPOSITORY_URL VERSION [NEXT_RELEASE_DIR NEXT_VERSION]
SOURCE_DATE_EPOCH: the commit's time, the release date."""

import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import urllib.parse
import zipfile

import jsonschema
import yaml

faults = []


def fault(message):
    faults.append(message)
    print("FAIL: " + message, file=sys.stderr)


# The rules of the schemas the manifests declare, for the fields they
# write: winget-cli's schemas/JSON/manifests/v1.12.0/ and Scoop's
# schema.json, both JSON Schema draft 7. A field written that is not here
# is a fault too (additionalProperties), so that each one is checked.
WINGET_URL = {"type": "string", "pattern": "^([Hh][Tt][Tt][Pp][Ss]?)://.+$", "maxLength": 2048}
WINGET_COMMON = {
    "PackageIdentifier": {
        "type": "string",
        "pattern": r'^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$',
        "maxLength": 128,
    },
    "PackageVersion": {"type": "string", "pattern": r'^[^\\/:\*\?"<>\|\x01-\x1f]+$', "maxLength": 128},
    "ManifestVersion": {
        "type": "string",
        "pattern": r"^(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])"
        r"(\.(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])){2}$",
    },
}
WINGET_LOCALE = {"type": "string", "pattern": r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$",
                 "maxLength": 20}
WINGET_CODE = {"type": ["string", "null"], "minLength": 1, "maxLength": 255}


def winget_schema(manifest_type, properties, required):
    return {
        "type": "object",
        "additionalProperties": False,
        "properties": {**WINGET_COMMON, "ManifestType": {"type": "string", "const": manifest_type}, **properties},
        "required": ["PackageIdentifier", "PackageVersion", "ManifestType", "ManifestVersion", *required],
    }


WINGET_SCHEMAS = {
    "https://aka.ms/winget-manifest.version.1.12.0.schema.json": winget_schema(
        "version", {"DefaultLocale": WINGET_LOCALE}, ["DefaultLocale"]),
    "https://aka.ms/winget-manifest.defaultlocale.1.12.0.schema.json": winget_schema("defaultLocale", {
        "PackageLocale": WINGET_LOCALE,
        "Publisher": {"type": "string", "minLength": 2, "maxLength": 256},
        "PackageName": {"type": "string", "minLength": 2, "maxLength": 256},
        "PackageUrl": WINGET_URL,
        "License": {"type": "string", "minLength": 3, "maxLength": 512},
        "ShortDescription": {"type": "string", "minLength": 3, "maxLength": 256},
        "Moniker": {"type": ["string", "null"], "minLength": 1, "maxLength": 40},
    }, ["PackageLocale", "Publisher", "PackageName", "License", "ShortDescription"]),
    "https://aka.ms/winget-manifest.installer.1.12.0.schema.json": winget_schema("installer", {
        "InstallerType": {"type": ["string", "null"], "enum": [
            "msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable", "font"]},
        "Scope": {"type": ["string", "null"], "enum": ["user", "machine"]},
        "ReleaseDate": {"type": ["string", "null"], "format": "date"},
        "Installers": {"type": "array", "minItems": 1, "maxItems": 1024, "items": {
            "type": "object",
            "additionalProperties": False,
            "properties": {
                "Architecture": {"type": "string", "enum": ["x86", "x64", "arm", "arm64", "neutral"]},
                "InstallerUrl": WINGET_URL,
                "InstallerSha256": {"type": "string", "pattern": "^[A-Fa-f0-9]{64}$"},
                "ProductCode": WINGET_CODE,
                "AppsAndFeaturesEntries": {"type": ["array", "null"], "uniqueItems": True, "maxItems": 128, "items": {
                    "type": "object",
                    "additionalProperties": False,
                    "properties": {
                        "DisplayName": {"type": ["string", "null"], "minLength": 1, "maxLength": 256},
                        "UpgradeCode": WINGET_CODE,
                    },
                }},
            },
            "required": ["Architecture", "InstallerUrl", "InstallerSha256"],
        }},
    }, ["Installers"]),
}

SCOOP_HASH = {"type": "string", "pattern": "^([a-fA-F0-9]{64}|(sha1|sha256|sha512|md5):"
              "([a-fA-F0-9]{32}|[a-fA-F0-9]{40}|[a-fA-F0-9]{64}|[a-fA-F0-9]{128}))$"}
SCOOP_URI = {"type": "string", "format": "uri"}
SCOOP_ARCHITECTURES = ["32bit", "64bit", "arm64"]


def scoop_architectures(properties):
    one = {"type": "object", "additionalProperties": False, "properties": properties}
    return {"type": "object", "additionalProperties": False, "properties": {a: one for a in SCOOP_ARCHITECTURES}}


SCOOP_SCHEMA_URL = "https://raw.githubusercontent.com/ScoopInstaller/Scoop/master/schema.json"
SCOOP_SCHEMA = {
    "type": "object",
    "additionalProperties": False,
    "properties": {
        "$schema": SCOOP_URI,
        "version": {"type": "string", "pattern": r"^[\w\.\-+_]+$"},
        "description": {"type": "string"},
        "homepage": SCOOP_URI,
        "license": {"type": "string"},
        "architecture": scoop_architectures({
            # An installed app's own address holds no variable.
            "url": {**SCOOP_URI, "not": {"pattern": r"(\$)"}},
            "hash": SCOOP_HASH,
            "extract_dir": {"type": "string"},
        }),
        "bin": {"type": "string"},
        "checkver": {"type": "object", "additionalProperties": False, "properties": {
            "url": SCOOP_URI, "regex": {"type": "string", "format": "regex"}}},
        "autoupdate": {"type": "object", "additionalProperties": False, "properties": {
            "architecture": scoop_architectures({"url": SCOOP_URI, "extract_dir": {"type": "string"}}),
            "hash": {"type": "object", "additionalProperties": False, "properties": {"url": {"anyOf": [
                SCOOP_URI, {"type": "string", "pattern": r"^(\$url|\$baseurl).[\w\d]+$"},
                {"type": "string", "pattern": r"^.*(\$url|\$baseurl).*$"}]}}},
        }},
    },
    "required": ["version", "homepage", "license"],
    # With no address of its own for each architecture, the app needs one.
    "if": {"properties": {"architecture": {"properties": {a: {"properties": {"url": False}}
                                                         for a in SCOOP_ARCHITECTURES}}}},
    "then": {"required": ["url"]},
}


def dotnet_pattern(pattern):
    """A .NET regular expression as Python's re writes it: (?<name>...) is
    (?P<name>...); a lookbehind, (?<= and (?<!, stays."""
    return re.sub(r"\(\?<([A-Za-z_]\w*)>", r"(?P<\1>", pattern)


formats = jsonschema.FormatChecker(["date"])


@formats.checks("uri")
def is_uri(text):
    parts = urllib.parse.urlsplit(text)
    return bool(parts.scheme) and bool(parts.netloc) and not re.search(r"\s", text)


@formats.checks("regex", raises=re.error)
def is_regex(text):
    return re.compile(dotnet_pattern(text)) is not None


def keeps_rules(what, document, schema):
    for error in jsonschema.Draft7Validator(schema, format_checker=formats).iter_errors(document):
        fault(f"{what}: {'/'.join(str(p) for p in error.absolute_path) or 'the manifest'}: {error.message}")


# winget reads a date as text and checks its form; YAML would make it a date.
class Loader(yaml.SafeLoader):
    pass


Loader.yaml_implicit_resolvers = {
    first: [(tag, regexp) for tag, regexp in resolvers if tag != "tag:yaml.org,2002:timestamp"]
    for first, resolvers in yaml.SafeLoader.yaml_implicit_resolvers.items()}


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


class Release:
    def __init__(self, folder, url, version):
        self.folder, self.url, self.version = folder, url.rstrip("/"), version

    def file_at(self, what, address):
        """The release file an address names, or None and a fault."""
        if not address.startswith(self.url + "/"):
            fault(f"{what}: {address} is not under REPOSITORY_URL {self.url}/")
            return None
        name = urllib.parse.unquote(address[len(self.url) + 1:])
        path = os.path.join(self.folder, name)
        if "/" in name or not os.path.isfile(path):
            fault(f"{what}: {address} names no file of the release ({name})")
            return None
        return path

    def hash_matches(self, what, address, written):
        path = self.file_at(what, address)
        if path and str(written).lower() != sha256(path):
            fault(f"{what}: the SHA-256 {written} is not {os.path.basename(path)}'s, {sha256(path)}")
        return path


def msi_properties(path):
    table = subprocess.run(["msiinfo", "export", path, "Property"], check=True, capture_output=True, text=True)
    return dict(line.rstrip("\r").split("\t", 1) for line in table.stdout.splitlines()[3:] if "\t" in line)


def msi_platform(path):
    """The platform an MSI's summary information gives (Template): Windows
    Installer refuses an x64 package on 32-bit Windows by it."""
    info = subprocess.run(["msiinfo", "suminfo", path], check=True, capture_output=True, text=True).stdout
    template = re.search(r"^Template: (.*?)[;\r\n]", info, re.M)
    return {"Intel": "x86", "x64": "x64", "Arm64": "arm64"}.get(template.group(1) if template else "", "unknown")


def program_machine(program):
    """The processor a PE program is built for, by its COFF header."""
    header = int.from_bytes(program[0x3C:0x40], "little")
    machine = int.from_bytes(program[header + 4:header + 6], "little") if program[header:header + 4] == b"PE\0\0" else 0
    return {0x14C: "x86", 0x8664: "x64", 0xAA64: "arm64"}.get(machine, f"machine {machine:#x}")


def program_in_zip(what, path, extract_dir, program, architecture):
    """The program a ZIP's manifest names is in it, built for the
    architecture."""
    member = f"{extract_dir}/{program.replace(chr(92), '/')}"
    with zipfile.ZipFile(path) as archive:
        if member not in archive.namelist():
            fault(f"{what}: {member} is not in {os.path.basename(path)}: {' '.join(archive.namelist())}")
            return
        machine = program_machine(archive.read(member))
    if machine != architecture:
        fault(f"{what}: {member} is built for {machine}, not {architecture}")


def read_yaml(what, path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    first_line = text.split("\n", 1)[0]
    declared = re.fullmatch(r"# yaml-language-server: \$schema=(\S+)", first_line)
    try:
        return (declared.group(1) if declared else None), yaml.load(text, Loader=Loader)
    except yaml.YAMLError as error:
        fault(f"{what}: not YAML: {error}")
        return None, None


def check_winget(release, identifier, expected_fields):
    """The three winget manifests: in the community repository's layout,
    each keeping its declared schema's rules, agreeing with each other, and
    naming the release's MSIs by their hashes and codes."""
    folder = os.path.join("manifests", identifier[0].lower(), *identifier.split("."), release.version)
    names = {
        "version": f"{identifier}.yaml",
        "defaultLocale": f"{identifier}.locale.en-US.yaml",
        "installer": f"{identifier}.installer.yaml",
    }
    found = sorted(os.listdir(os.path.join(release.folder, folder))) if os.path.isdir(
        os.path.join(release.folder, folder)) else []
    if found != sorted(names.values()):
        fault(f"{folder}/ holds {found}, not the three manifests {sorted(names.values())}")
    elsewhere = [os.path.relpath(os.path.join(top, name), release.folder)
                 for top, _, files in os.walk(os.path.join(release.folder, "manifests")) for name in files
                 if os.path.relpath(top, release.folder) != folder]
    if elsewhere:
        fault(f"manifests/ holds files outside {folder}/: {elsewhere}")
    manifests = {}
    for manifest_type, name in names.items():
        path = os.path.join(release.folder, folder, name)
        if not os.path.isfile(path):
            continue
        what = f"{folder}/{name}"
        declared, manifest = read_yaml(what, path)
        if manifest is None:
            continue
        expected = f"https://aka.ms/winget-manifest.{manifest_type}.1.12.0.schema.json"
        if declared is None or declared.lower() != expected.lower():
            fault(f"{what}: its first line declares the schema {declared}, not {expected}")
        schema = WINGET_SCHEMAS.get((declared or "").lower())
        if schema is None:
            fault(f"{what}: no rules known for the schema {declared}")
            continue
        keeps_rules(what, manifest, schema)
        if isinstance(manifest, dict):
            manifests[manifest_type] = manifest
            if manifest.get("ManifestVersion") != "1.12.0":
                fault(f"{what}: ManifestVersion {manifest.get('ManifestVersion')}, not 1.12.0")
    if len(manifests) != 3:
        return
    version, locale, installer = manifests["version"], manifests["defaultLocale"], manifests["installer"]
    # One package, one version, one locale.
    for field, expected in (("PackageIdentifier", identifier), ("PackageVersion", release.version)):
        values = {t: m.get(field) for t, m in manifests.items()}
        if set(values.values()) != {expected}:
            fault(f"the winget manifests' {field}: {values}, not {expected} in each (its folder and names)")
    if not (version.get("DefaultLocale") == locale.get("PackageLocale") == "en-US"):
        fault(f"the default locale {version.get('DefaultLocale')} and the locale manifest's "
              f"{locale.get('PackageLocale')} are not both en-US, as its file name has it")
    release_date = datetime.datetime.fromtimestamp(int(os.environ["SOURCE_DATE_EPOCH"]),
                                                   datetime.timezone.utc).date().isoformat()
    if installer.get("ReleaseDate") != release_date:
        fault(f"ReleaseDate {installer.get('ReleaseDate')}, not the commit's date in UTC, {release_date}")
    if (installer.get("InstallerType"), installer.get("Scope")) != ("msi", "machine"):
        fault(f"the installers are {installer.get('InstallerType')} for {installer.get('Scope')}, not msi per machine")
    if locale.get("Moniker") != "horvit":
        fault(f"Moniker {locale.get('Moniker')}, not horvit")
    architectures = []
    installers = installer.get("Installers")
    for entry in installers if isinstance(installers, list) else []:
        if not isinstance(entry, dict):
            continue
        architecture = entry.get("Architecture")
        architectures.append(architecture)
        what = f"the {architecture} installer"
        path = release.hash_matches(what, entry.get("InstallerUrl", ""), entry.get("InstallerSha256"))
        if not path:
            continue
        if not path.endswith(".msi"):
            fault(f"{what}: {os.path.basename(path)} is not an MSI")
            continue
        properties = msi_properties(path)
        if msi_platform(path) != architecture:
            fault(f"{what}: {os.path.basename(path)} is an MSI for {msi_platform(path)}")
        entries = entry.get("AppsAndFeaturesEntries")
        apps = entries[0] if isinstance(entries, list) and entries and isinstance(entries[0], dict) else {}
        written = {"ProductCode": entry.get("ProductCode"), "UpgradeCode": apps.get("UpgradeCode"),
                   "ProductName": apps.get("DisplayName"), "Manufacturer": locale.get("Publisher")}
        for name, value in written.items():
            if value != properties.get(name):
                fault(f"{what}: {name} {value}, but {os.path.basename(path)}'s Property table has "
                      f"{properties.get(name)}")
    if sorted(architectures) != ["x64", "x86"]:
        fault(f"the winget installers are for {architectures}, not one x86 and one x64 MSI")
    for field, value in expected_fields.items():
        if locale.get(field) != value:
            fault(f"{field} {locale.get(field)}, not {value}")
    return locale


SCOOP_BITS = {"32bit": ("win32", "x86"), "64bit": ("win64", "x64")}


def check_scoop_zips(release, manifest, what):
    """Each architecture names its ZIP by address and hash, and the program
    inside it, built for that architecture."""
    architectures = manifest.get("architecture")
    architectures = {a: e for a, e in architectures.items() if isinstance(e, dict)} if isinstance(
        architectures, dict) else {}
    if sorted(architectures) != sorted(SCOOP_BITS):
        fault(f"{what}: architectures {sorted(architectures)}, not {sorted(SCOOP_BITS)}")
    for bits, (build, machine) in SCOOP_BITS.items():
        entry = architectures.get(bits, {})
        path = release.hash_matches(f"{what}: {bits}", entry.get("url", ""), entry.get("hash"))
        if not path:
            continue
        if os.path.basename(path) != f"horvit-{release.version}-{build}.zip":
            fault(f"{what}: {bits} names {os.path.basename(path)}, not the {build} ZIP")
            continue
        program_in_zip(f"{what}: {bits}", path, entry.get("extract_dir", ""), manifest.get("bin", ""), machine)


def check_scoop(release, locale):
    path = os.path.join(release.folder, "horvit.json")
    if not os.path.isfile(path):
        fault("no horvit.json in the release")
        return None
    with open(path, encoding="utf-8") as file:
        try:
            manifest = json.load(file)
        except ValueError as error:
            fault(f"horvit.json is not JSON: {error}")
            return None
    if not isinstance(manifest, dict):
        fault("horvit.json is not a JSON object")
        return None
    if manifest.get("$schema") != SCOOP_SCHEMA_URL:
        fault(f"horvit.json declares the schema {manifest.get('$schema')}, not Scoop's {SCOOP_SCHEMA_URL}")
    keeps_rules("horvit.json", manifest, SCOOP_SCHEMA)
    if manifest.get("version") != release.version:
        fault(f"horvit.json: version {manifest.get('version')}, not {release.version}")
    if locale:
        for field, winget_field in (("description", "ShortDescription"), ("homepage", "PackageUrl"),
                                    ("license", "License")):
            if manifest.get(field) != locale.get(winget_field):
                fault(f"horvit.json: {field} {manifest.get(field)}, but winget's {winget_field} is "
                      f"{locale.get(winget_field)}")
    check_scoop_zips(release, manifest, "horvit.json")
    if not isinstance(manifest.get("checkver"), dict) or not isinstance(manifest.get("autoupdate"), dict):
        fault("horvit.json has no checkver or autoupdate object")
        return None
    release.file_at("horvit.json: checkver", manifest["checkver"].get("url", ""))
    return manifest


# Scoop's own variables (lib/autoupdate.ps1): the version's, then for a
# hash's address the download's. Scoop replaces each name in turn, in no
# set order, so a name that is the start of another is replaced here first,
# as it may be there, to show where that goes wrong.
def version_variables(version):
    first = version.split("-")[0].split(".")
    part = lambda n: first[n] if len(first) > n else ""
    variables = {
        "$version": version, "$dotVersion": re.sub("[._-]", ".", version),
        "$underscoreVersion": re.sub("[._-]", "_", version), "$dashVersion": re.sub("[._-]", "-", version),
        "$cleanVersion": re.sub("[._-]", "", version), "$majorVersion": part(0), "$minorVersion": part(1),
        "$patchVersion": part(2), "$buildVersion": part(3), "$preReleaseVersion": version.split("-")[-1],
    }
    head = re.search(r"(?P<head>\d+\.\d+(?:\.\d+)?)(?P<tail>.*)", version)
    if head:
        variables.update({"$matchHead": head.group("head"), "$matchTail": head.group("tail")})
    return variables


def substitute(text, variables, escape=False):
    for name in sorted(variables, key=len):
        text = text.replace(name, re.escape(variables[name]) if escape else variables[name])
    if re.search(r"\$[A-Za-z]", text):
        fault(f"a variable Scoop does not know is left in {text}")
    return text


def scoop_checkver(manifest, page):
    """The version checkver finds in the page at its address: the first
    match of its .NET pattern; Scoop takes the group named 1, the first
    unnamed group in .NET's numbering, or else the group named version."""
    try:
        pattern = re.compile(dotnet_pattern(manifest["checkver"].get("regex", "")))
    except re.error as error:
        fault(f"checkver's pattern: {error}")
        return None
    match = pattern.search(page)
    if not match:
        return None
    named = set(pattern.groupindex.values())
    unnamed = [n for n in range(1, pattern.groups + 1) if n not in named]
    found = match.group(unnamed[0]) if unnamed else None
    return found or match.groupdict().get("version")


def scoop_hash_from_text(page, basename, variables):
    """find_hash_in_textfile with no regex: the whole file as one hash, else
    the line that names the file; PowerShell's -match ignores case."""
    found = re.search(r"^\s*([a-fA-F0-9]+)\s*$", page, re.I)
    hash_ = found.group(1) if found else ""
    if not hash_:
        by_name = substitute(r"([a-fA-F0-9]{32,128})[\x20\t]+.*$basename(?:\s|$)|$basename[\x20\t]+.*?([a-fA-F0-9]{32,128})",
                             {**variables, "$basename": basename}, escape=True)
        found = re.search(by_name, page, re.I)
        hash_ = (found.group(1) or "") if found else ""
    return hash_.lower() if len(hash_) == 64 else None


def check_autoupdate(manifest, next_release):
    """checkver and autoupdate applied to the next version's release, as
    `checkver -Update` would: the version found in its SHA256SUMS, its
    ZIPs named, and their hashes found in SHA256SUMS, not computed by
    downloading them, which Scoop falls back to quietly."""
    checkver = manifest["checkver"]
    page_path = next_release.file_at("checkver on the next release", checkver.get("url", ""))
    if not page_path:
        return
    with open(page_path, encoding="utf-8") as file:
        page = file.read()
    found = scoop_checkver(manifest, page)
    if found != next_release.version:
        fault(f"checkver finds {found} in the next release's SHA256SUMS, not {next_release.version}")
        return
    variables = version_variables(found)
    updated = {**manifest, "version": found, "architecture": {}}
    autoupdate = manifest["autoupdate"]
    for bits in manifest.get("architecture") or {}:
        rules = {**{k: v for k, v in autoupdate.items() if k != "architecture"},
                 **autoupdate.get("architecture", {}).get(bits, {})}
        if not {"url", "extract_dir", "hash"} <= rules.keys():
            fault(f"autoupdate gives {bits} no url, extract_dir or hash: {sorted(rules)}")
            continue
        url = substitute(rules["url"], variables)
        basename = urllib.parse.unquote(urllib.parse.urlsplit(url).path.rsplit("/", 1)[-1])
        at_download = {**variables, "$url": url, "$baseurl": url.rsplit("/", 1)[0], "$basename": basename}
        sums_path = next_release.file_at(f"autoupdate {bits}: the hash's address",
                                         substitute(rules["hash"]["url"], at_download))
        hash_ = None
        if sums_path:
            with open(sums_path, encoding="utf-8") as file:
                hash_ = scoop_hash_from_text(file.read(), basename, at_download)
            if hash_ is None:
                fault(f"autoupdate {bits}: no hash of {basename} in {os.path.basename(sums_path)}: "
                      "Scoop would download the file and hash it itself")
        updated["architecture"][bits] = {"url": url, "hash": hash_ or "",
                                         "extract_dir": substitute(rules["extract_dir"], variables)}
    keeps_rules("horvit.json made by autoupdate for the next version", updated, SCOOP_SCHEMA)
    check_scoop_zips(next_release, updated, "horvit.json made by autoupdate for the next version")


def main():
    release = Release(*sys.argv[1:4])
    identifier = os.environ.get("WINGET_IDENTIFIER", "horvit.horvit")
    # The texts the packages share: the RPMs' summary and licence, the
    # installers' maker, and the home page.
    rpm = os.path.join(release.folder, f"horvit-{release.version}-1.x86_64.rpm")
    summary, licence = subprocess.run(["rpm", "-qp", "--qf", "%{SUMMARY}\\n%{LICENSE}", rpm], check=True,
                                      capture_output=True, text=True).stdout.split("\n")
    msi = os.path.join(release.folder, f"horvit-{release.version}-win32.msi")
    locale = check_winget(release, identifier, {
        "ShortDescription": summary, "License": licence, "Publisher": msi_properties(msi).get("Manufacturer"),
        "PackageUrl": os.environ.get("HOMEPAGE_URL") or release.url + "/"})
    manifest = check_scoop(release, locale)
    if len(sys.argv) > 4 and manifest:
        check_autoupdate(manifest, Release(sys.argv[4], sys.argv[2], sys.argv[5]))
    if faults:
        sys.exit(1)
    print(f"the winget and Scoop manifests of {release.version} keep their schemas' rules and name the release's "
          f"files" + (f"; Scoop finds {sys.argv[5]} and its ZIPs" if len(sys.argv) > 4 else ""))


main()

#!/usr/bin/env bash
# The Debian package as a user installs it: built by scripts/package, installed with dpkg -i, the
# installed program asked for its version and for a plan against the throwaway test server, and
# removed again. lintian finds no error in it, and its manual page renders. Needs root; exits 77 (skipped) without it. Leaves nothing behind, whatever happens,
# and a conversor package installed by an earlier run that was cut short is simply replaced.
#   package_install_test.sh SOURCE-DIR BUILD-DIR TEST-SERVER-DIR VERSION
set -euo pipefail
root=$1 build=$2 server=$3 version=$4
. "$root/scripts/lib/mariadb.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
    echo "installing a package needs root and dpkg: skipped"
    exit 77
fi

work=$(mktemp -d /tmp/conversor-package-XXXXXX)
source_db=emppkg_src_$$
destination_db=emppkg_dst_$$
cleanup() {
    dpkg --purge conversor >/dev/null 2>&1 || true
    mariadb_client "$server" -e "DROP DATABASE IF EXISTS $source_db; DROP DATABASE IF EXISTS $destination_db" || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }

deb=$(CONVERSOR_BUILD_DIR=$build "$root/scripts/package" "$work" | tail -1)
[ -f "$deb" ] || fail "no package was built"
dpkg -i "$deb" >/dev/null

[ "$(dpkg-query -W -f='${Version}' conversor)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-query -W -f='${Depends}' conversor)
echo "Depends: $depends"
for runtime in libqt6core6 libqt6gui6 libqt6widgets6 libmariadb3; do
    [[ $depends == *"$runtime "* || $depends == *"$runtime,"* || $depends == *"$runtime" ]] ||
        fail "the package does not depend on $runtime"
done
for file in /usr/bin/conversor /usr/share/applications/conversor.desktop \
            /usr/share/icons/hicolor/256x256/apps/conversor.png; do
    dpkg -S "$file" >/dev/null 2>&1 || fail "the package does not install $file"
done

contents=$(dpkg-deb -c "$deb")
for file in /usr/share/man/man1/conversor.1.gz /usr/share/man/pt_BR/man1/conversor.1.gz \
            /usr/share/doc/conversor/copyright /usr/share/doc/conversor/changelog.gz; do
    grep -q " \.$file\$" <<<"$contents" || fail "the package does not hold $file"
done
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
lintian --fail-on error --tag-display-limit 0 "$deb" 2>/dev/null || fail "lintian finds errors in the package"

# The page as the package holds it (a system that keeps no manual pages drops it from /usr/share/man).
dpkg-deb -x "$deb" "$work/root"
page=$(MANWIDTH=100 LC_ALL=C.UTF-8 man -l "$work/root/usr/share/man/man1/conversor.1.gz" 2>"$work/man.err") ||
    fail "man -l fails: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
for heading in NAME SYNOPSIS OPTIONS ADDRESS "OPTION FILES" ENVIRONMENT "EXIT STATUS" FILES EXAMPLES; do
    grep -qx "$heading" <<<"$page" || fail "the manual page has no $heading section"
done
for text in "--defaults-file FILE" "USER[:PASSWORD]@HOST[:PORT]/DATABASE" "[conversor-destination]" \
            CONVERSOR_SOURCE_PASSWORD MYSQL_PWD --defaults-extra-file --print-defaults "conversor $version"; do
    grep -qF -- "$text" <<<"$page" || fail "the manual page does not say '$text'"
done

# The Portuguese page beside it, rendered the same way.
pagePt=$(MANWIDTH=100 LC_ALL=C.UTF-8 man -l "$work/root/usr/share/man/pt_BR/man1/conversor.1.gz" 2>"$work/man.err") ||
    fail "man -l fails on the pt_BR page: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l warns on the pt_BR page: $(cat "$work/man.err")"
for heading in NOME SINOPSE OPÇÕES ENDEREÇO "ARQUIVOS DE OPÇÕES" AMBIENTE "STATUS DE SAÍDA" EXEMPLOS; do
    grep -qx "$heading" <<<"$pagePt" || fail "the pt_BR manual page has no $heading section"
done

[ "$(/usr/bin/conversor --version)" = "conversor $version" ] || fail "--version says '$(/usr/bin/conversor --version)'"

mariadb_client "$server" -e "
    CREATE DATABASE $source_db; CREATE DATABASE $destination_db;
    CREATE TABLE $source_db.funcionarios (matricula INT, nome VARCHAR(40));
    INSERT INTO $source_db.funcionarios VALUES (1, 'Ana'), (2, 'João');
    CREATE TABLE $destination_db.funcionarios (matricula INT, nome VARCHAR(40));"
port=$(cat "$server/port")
plan=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM CONVERSOR_SOURCE_PASSWORD= CONVERSOR_DESTINATION_PASSWORD= \
       /usr/bin/conversor --source "root@127.0.0.1:$port/$source_db" \
                          --destination "root@127.0.0.1:$port/$destination_db" --plan </dev/null) ||
    fail "--plan ended with $?: $plan"
echo "$plan"
for line in "funcionarios: copiada, 2 registros da origem" "  nome varchar(40): texto"; do
    grep -qxF -- "$line" <<<"$plan" || fail "the plan lacks '$line'"
done
[ "$(mariadb_client "$server" -N -e "SELECT COUNT(*) FROM $destination_db.funcionarios")" = 0 ] ||
    fail "the plan wrote to the destination"
echo "the package installs, and the installed program runs"

#!/usr/bin/env perl
# Checks a page's sorting of the lines that C++14 without copy elision adds
# to a run. The sorting is a table whose rows start with the added lines'
# numbers in the C++14 run ("27-30" or "50, 53") and end with one of
#   | guaranteed by C++17 ...   a copy that C++17 never makes: a prvalue
#                               initialises its target directly
#   | NRVO, optional ...        a copy that C++17 still lets the compiler make
#
# Dropping every line of the first kind from the C++14 run must give the C++17
# run without elision, line for line; dropping the second kind too must give
# the run with elision. So each sorted line is the copy the page says it is,
# and no added line is left out.
#
#   check_elision_sorting.pl PAGE GOLDEN_FOLDER CXX14_NO_ELISION CXX17_NO_ELISION ELIDED
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use TextLines qw(read_lines);

my ($page, $golden, @names) = @ARGV;
die "usage: check_elision_sorting.pl PAGE GOLDEN_FOLDER CXX14_NO_ELISION CXX17_NO_ELISION ELIDED\n"
    unless @names == 3;
my ($cxx14, $cxx17, $elided) = @names;

my @run = read_lines("$golden/$cxx14.expected");
my %kind_of;    # line number in the C++14 run => 'guaranteed' or 'optional'
my $failures = 0;
my @page = read_lines($page);
for my $n (0 .. $#page) {
    next unless $page[$n] =~ /^\|\s*`?([0-9][0-9, -]*?)`?\s*\|.*\|\s*(guaranteed by C\+\+17|NRVO, optional)[^|]*\|\s*$/;
    my ($numbers, $said) = ($1, $2);
    my $kind = $said =~ /^NRVO/ ? 'optional' : 'guaranteed';
    for my $part (split /\s*,\s*/, $numbers) {
        my ($first, $last) = $part =~ /^([0-9]+)(?:\s*-\s*([0-9]+))?$/ or die "$page:" . ($n + 1) . ": not a line range: '$part'\n";
        for my $line ($first .. ($last // $first)) {
            if ($line < 1 || $line > @run) {
                print STDERR "$page:", $n + 1, ": line $line is not in $cxx14.expected (", scalar @run, " lines)\n";
                $failures++;
            } elsif (exists $kind_of{$line}) {
                print STDERR "$page:", $n + 1, ": line $line of $cxx14.expected is sorted twice\n";
                $failures++;
            } else {
                $kind_of{$line} = $kind;
            }
        }
    }
}
die "$page: no sorted lines found\n" unless %kind_of;

# The C++14 run without the lines of the given kinds, compared with a run.
sub compare_without {
    my ($target, @kinds) = @_;
    my %dropped = map { $_ => 1 } @kinds;
    my @kept = grep { !$dropped{ $kind_of{$_} // '' } } 1 .. @run;
    my @expected = read_lines("$golden/$target.expected");
    my $what = "$cxx14.expected without its lines sorted as " . join(' and ', @kinds);
    for my $i (0 .. $#kept) {
        if ($i > $#expected) {
            print STDERR "$page: $what has more lines than $target.expected: line $kept[$i] ('$run[$kept[$i] - 1]') is left\n";
            return 1;
        }
        if ($run[$kept[$i] - 1] ne $expected[$i]) {
            print STDERR "$page: $what differs from $target.expected at its line ", $i + 1,
                ": line $kept[$i] ('$run[$kept[$i] - 1]') where '$expected[$i]' stands\n";
            return 1;
        }
    }
    if (@kept < @expected) {
        print STDERR "$page: $what lacks line ", @kept + 1, " of $target.expected ('$expected[@kept]')\n";
        return 1;
    }
    return 0;
}

$failures += compare_without($cxx17, 'guaranteed');
$failures += compare_without($elided, 'guaranteed', 'optional');
if ($failures == 0) {
    my $guaranteed = grep { $_ eq 'guaranteed' } values %kind_of;
    my $optional = grep { $_ eq 'optional' } values %kind_of;
    print "$guaranteed lines sorted as guaranteed by C++17 and $optional as NRVO, optional\n";
}
exit($failures == 0 ? 0 : 1);

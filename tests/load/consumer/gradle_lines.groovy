// Runs the README's Gradle lines (the groovy block) against a model of the two Gradle blocks
// they use, strictly: a method or property the model lacks fails the run, as Gradle would. Prints
// the repositories and dependencies they declare.
//   groovy gradle_lines.groovy README.md

class MavenRepository {
    Object url
    void url(Object value) { url = value }
}

class Repositories {
    List<Object> urls = []
    void maven(Closure body) {
        def repository = new MavenRepository()
        body.delegate = repository
        body.resolveStrategy = Closure.DELEGATE_ONLY
        body()
        urls << repository.url
    }
}

class Dependencies {
    List<String> implementation = []
    void implementation(String coordinates) { implementation << coordinates }
}

def readme = new File(args[0]).getText('UTF-8')
def block = readme =~ /(?s)```groovy\n(.*?)```/
if (!block.find()) throw new IllegalStateException('the README shows no groovy block')
def repositories = new Repositories()
def dependencies = new Dependencies()
def inside = { target -> { Closure body -> body.delegate = target; body.resolveStrategy = Closure.DELEGATE_ONLY; body() } }
def script = new GroovyShell(new Binding(repositories: inside(repositories), dependencies: inside(dependencies)))
    .parse(block.group(1), 'build.gradle')
script.run()
repositories.urls.each { println "repository: $it" }
dependencies.implementation.each { println "dependency: $it" }
